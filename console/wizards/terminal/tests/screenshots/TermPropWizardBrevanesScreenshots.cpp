// The terminal wizard's management-server page for visual review.
#include "BrevanesPageFixture.h"
#include "Screenshot.h"

namespace {

TEST_F(BrevanesPageTest, TheManagementServerPage)
{
    Open("3;1", true);
    Run([&] {
        Show(Page::IDD);
        SaveScreenshot(*sheet, "TerminalWizard-group-204");
        sheet->reject();
    });
}

} // namespace
