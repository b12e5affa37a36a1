// Pictures of the badge, replacement, log-in, display-client selection and options pages of a
// user and of a group for visual review, saved under build/console/screenshots/; the golden
// dumps of the unit tests stay the assertions.
#include "Screenshot.h"
#include "UserPagesFixture.h"

namespace {

using UserPagesScreenshots = CUserPagesFixture;

TEST_F(UserPagesScreenshots, EveryPageOfAUserAndAGroup)
{
    for (const bool group : {false, true}) {
        const std::vector<int> shown = group ? GroupWithPages() : UserWithPages();
        Run([&] {
            for (int page : shown) {
                Show(page);
                SaveScreenshot(*sheet, QString("UserWizard-%1-%2").arg(group ? "group" : "user").arg(page));
            }
            sheet->reject();
        });
    }
}

}  // namespace
