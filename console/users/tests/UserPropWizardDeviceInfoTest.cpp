/*
 * Runs the badge page through a table of cases. Each case builds a new user from a stored card
 * number and prompt flag, checks how the page opens, may click the badge box and type a number,
 * and leaves with Next. The stored attributes are compared after the sheet has closed.
 */
#include "UserPagesFixture.h"
#include "UserPropWizardDeviceInfo.h"

#include <QCheckBox>
#include <QLineEdit>

namespace {

using DeviceInfoTest = CUserPagesFixture;

TEST_F(DeviceInfoTest, TheBadgeBoxDecidesTheCardAndNeverTheAlwaysPromptFlag)
{
    const struct {
        const char* card;
        const char* prompt;
        bool clickBox;
        const char* typed;
        const char* storedCard;
        const char* storedPrompt;
    } cases[] = {
        {"0042", "YES", false, nullptr, "0042", "YES"},
        {"0042", "YES", true, nullptr, "", "YES"},  // unchecked: no card, the prompt flag stays
        {"", "NO", true, "7781", "7781", "NO"},
        {"", "NO", false, nullptr, "", "NO"},
        {"0042", "yes", false, nullptr, "0042", "NO"},  // a flag other than "YES" is off
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.card) + "/" + c.prompt);
        MakeNew(int(KIND_USER), {{"Name", "Ann"}, {"CardNumber", c.card}, {"AlwaysPromptForPassword", c.prompt}});
        MakeSheet();
        AddPage<CUserPropWizardDeviceInfo>();
        // Next leads to the page of this dialog id, so the sheet needs one, if only an empty one.
        AddStandIn(IDD_USER_SPECIFIC_TSG);
        Run([&] {
            const bool badge = *c.card != 0;
            EXPECT_EQ(Control<QCheckBox>(IDC_USES_BADGE)->isChecked(), badge);
            EXPECT_EQ(Control<QLineEdit>(IDC_CARD_NUMBER)->text().toStdString(), c.card);
            EXPECT_EQ(Control<QLineEdit>(IDC_CARD_NUMBER)->isEnabled(), badge);
            EXPECT_EQ(Control<QCheckBox>(IDC_ALWAYS_PROMPT)->isEnabled(), badge);
            EXPECT_EQ(Buttons(), "111");
            if (c.clickBox) Check(IDC_USES_BADGE);
            // A click flips the starting state: an empty card with a click gives false != true, so
            // the field is enabled.
            EXPECT_EQ(Control<QLineEdit>(IDC_CARD_NUMBER)->isEnabled(), badge != c.clickBox);
            if (c.typed) QTest::keyClicks(Control<QLineEdit>(IDC_CARD_NUMBER), c.typed);
            Click(ID_WIZNEXT);
            EXPECT_EQ(ShownPage(), IDD_USER_SPECIFIC_TSG);
            // The sheet is cancelled, yet the values expected below are those taken over on Next.
            sheet->reject();
        });
        EXPECT_EQ(config->GetValue("CardNumber"), c.storedCard);
        EXPECT_EQ(config->GetValue("AlwaysPromptForPassword"), c.storedPrompt);
    }
}

}  // namespace
