#include "UserPagesFixture.h"

namespace {

using UserPagesDumpTest = CUserPagesFixture;

// Every page as a user and as a group sees it: ids, texts, what is shown, checked and editable.
TEST_F(UserPagesDumpTest, ThePagesOfAUserAndOfAGroup)
{
    for (const bool group : {false, true}) {
        const std::vector<int> shown = group ? GroupWithPages() : UserWithPages();
        std::string dump;
        Run([&] {
            for (int page : shown) {
                Show(page);
                dump += DumpShown();
            }
            sheet->reject();
        });
        ExpectGolden("users", group ? "GroupPages.txt" : "UserPages.txt", dump);
    }
}

}  // namespace
