/*
 * Drives the brevane list page inside a running wizard sheet and checks that its two lists and the
 * stored value stay in step. A test opens with a semicolon-separated id string, runs its steps in
 * the lambda handed to Run, and ends by rejecting the sheet. Button clicks on the page write the
 * new id order at once, while Next and a second showing test what is kept or read again.
 */
#include "BrevanesPageFixture.h"

#include <QCheckBox>

namespace {

TEST_F(BrevanesPageTest, TheStoredOrderShowsAndDownRewritesIt)
{
    // The ids 9 and x match no entry, so only 3 and 1 show, in stored order: gamma, then alpha.
    // The first move rewrites the value from the shown rows, which is why it becomes 1;3 with 9
    // and x gone.
    Open("3;1;9;x");
    Run([&] {
        Show(Page::IDD);
        // The page sits between the modules and the monitor page.
        EXPECT_EQ(sheet->GetPage(sheet->GetActiveIndex() - 1)->GetDialogId(), IDD_MODULES);
        EXPECT_EQ(sheet->GetPage(sheet->GetActiveIndex() + 1)->GetDialogId(), IDD_MONITOR);
        EXPECT_EQ(Selected(), (std::vector<std::string>{"gamma", "alpha (10.0.0.1)"}));
        EXPECT_EQ(Available(), (std::vector<std::string>{"beta (10.0.0.2)"}));
        EXPECT_FALSE(Control<QCheckBox>(Page::IDC_BREVANES_GROUP)->isVisible());
        // Down acts on the selected row, so row 0 (gamma, id 3) has to be selected before the
        // click.
        Control<VyxListControl>(Page::IDC_SELECTED_BREVANES)->SetItemSelected(0, true);
        ClickControl(Page::IDC_BREVANE_DOWN);
        EXPECT_EQ(Selected(), (std::vector<std::string>{"alpha (10.0.0.1)", "gamma"}));
        EXPECT_EQ(Stored(), "1;3");
        sheet->reject();
    });
}

TEST_F(BrevanesPageTest, AListReplacedBetweenShowingsIsShownAndKept)
{
    Open("3;1");
    Run([&] {
        Show(Page::IDD);
        Click(ID_WIZNEXT);
        // What a Copy From on the Name page does to the value.
        config->SetValue("Brevanes", "2", false);
        // The second showing must read the value afresh. A page that held on to 3;1 from its first
        // showing would write it back over 2 on Next.
        Show(Page::IDD);
        EXPECT_EQ(Selected(), (std::vector<std::string>{"beta (10.0.0.2)"}));
        Click(ID_WIZNEXT);
        EXPECT_EQ(Stored(), "2");
        sheet->reject();
    });
}

TEST_F(BrevanesPageTest, TwoAddedAtOnceComeInListBoxOrderAndAnEmptyChoiceStoresNothing)
{
    Open("");
    Run([&] {
        Show(Page::IDD);
        EXPECT_EQ(Available(), (std::vector<std::string>{"alpha (10.0.0.1)", "beta (10.0.0.2)", "gamma"}));
        auto* available = Control<VyxListBox>(Page::IDC_AVAILABLE_BREVANES);
        // The rows are selected from last to first, yet ids 1 and 3 are stored as 1;3, so the
        // order of selection does not matter.
        available->item(2)->setSelected(true);
        available->item(0)->setSelected(true);
        ClickControl(Page::IDC_ADD_BREVANE);
        EXPECT_EQ(Stored(), "1;3");
        EXPECT_EQ(Available(), (std::vector<std::string>{"beta (10.0.0.2)"}));
        auto* selected = Control<VyxListControl>(Page::IDC_SELECTED_BREVANES);
        selected->SetItemSelected(0, true);
        selected->SetItemSelected(1, true);
        ClickControl(Page::IDC_REMOVE_BREVANE);
        EXPECT_EQ(Stored(), "");
        EXPECT_TRUE(Selected().empty());
        sheet->reject();
    });
}

TEST_F(BrevanesPageTest, AListImposedByAGroupIsDisabledWithoutGroupSettingAndKept)
{
    Open("2", true, true);
    Run([&] {
        Show(Page::IDD);
        EXPECT_EQ(Selected(), (std::vector<std::string>{"beta (10.0.0.2)"}));
        EXPECT_FALSE(Control<QCheckBox>(Page::IDC_BREVANES_GROUP)->isVisible());
        // The five controls that could change the list are disabled, while the button that edits
        // the server list itself stays usable.
        for (int id : {Page::IDC_SELECTED_BREVANES, Page::IDC_ADD_BREVANE, Page::IDC_REMOVE_BREVANE,
                       Page::IDC_BREVANE_UP, Page::IDC_BREVANE_DOWN})
            EXPECT_FALSE(Control<QWidget>(id)->isEnabled()) << id;
        EXPECT_TRUE(Control<QWidget>(Page::IDC_EDIT_BREVANE_LIST)->isEnabled());
        Click(ID_WIZNEXT);
        EXPECT_EQ(ShownPage(), IDD_MONITOR);
        EXPECT_EQ(config->GetValue("Brevanes"), "2");
        // Passing through the page with Next must not turn the inherited value into the terminal's
        // own, so the group id 50 has to survive.
        EXPECT_EQ(config->Properties.GetInt64(config->Properties.FindAttribute("Brevanes"), "ValueFromGroup"), 50);
        sheet->reject();
    });
}

TEST_F(BrevanesPageTest, EditServerListRunsTheListWizardAndRefillsTheLists)
{
    Open("2", true);
    Run([&] {
        Show(Page::IDD);
        EXPECT_TRUE(Control<QCheckBox>(Page::IDC_BREVANES_GROUP)->isVisible());
        // The handler is queued before the click because it has to be waiting when the dialog
        // opens. It cancels the dialog, and the refill afterwards must still leave beta selected.
        prompts.ExpectDialog("PropertySheet", [](QDialog& dialog) {
            EXPECT_EQ(dialog.windowTitle().toStdString(), "Corviskline Server List");
            dialog.reject();
            return dialog.result();
        });
        ClickControl(Page::IDC_EDIT_BREVANE_LIST);
        EXPECT_EQ(Selected(), (std::vector<std::string>{"beta (10.0.0.2)"}));
        // The box changes the group flag as soon as it is clicked, without a Next.
        ClickControl(Page::IDC_BREVANES_GROUP);
        EXPECT_TRUE(config->GetUseGroupValue("Brevanes"));
        sheet->reject();
    });
}

} // namespace
