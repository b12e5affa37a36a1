/*
 * Works a wizard sheet as a user would and checks the order in which it calls its pages, where it
 * goes next and what DoModal returns. The test pages write every call into one shared log and
 * answer through replaceable functions. Run registers a handler for the dialog and then opens the
 * sheet, so the steps of a test execute inside DoModal and have to end the sheet themselves. Two
 * further tests cover the prefix search in a combo box and the spin button with its edit field.
 */
#include "ComboSearch.h"
#include "DlgTemplateBuilder.h"
#include "ScriptedPrompts.h"
#include "SpinButtonCtrl.h"
#include "WizardPage.h"
#include "WizardSheet.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace {

// A page whose routing and finish answers the test sets; it records what the sheet called.
class CTestPage final : public CWizardPage
{
public:
    // The two numbers after the id are those of the header texts: page 20 shows "text 21" as its
    // title and "text 22" below it. The log is held by reference and must outlive the page.
    CTestPage(int id, std::vector<std::string>& calls) : CWizardPage(id, id + 1, id + 2), m_calls(calls) {}
    void BuildControls(CDlgTemplateBuilder& builder) override
    {
        builder.AddStatic("page " + std::to_string(GetDialogId()), 0, QRect(7, 7, 100, 8), 1000);
    }
    void OnInitDialog() override { Record("init"); }
    void OnSetActive() override
    {
        Record("active");
        // Zero leaves the sheet's buttons as they are.
        if (buttons) GetParentSheet()->SetWizardButtons(buttons);
    }
    // The comma records the call before asking for the answer, so it is logged even if the answer
    // throws.
    int OnWizardNext() override { return Record("next"), next(); }
    int OnWizardBack() override { return Record("back"), back(); }
    bool OnWizardFinish() override { return Record("finish"), finish(); }
    void OnCancel() override { Record("cancel"); }

    // For next and back, 0 means the neighbouring page, -1 means stay, and another number is the
    // dialog id to go to. An id that the sheet doesn't have also stays.
    std::function<int()> next = [] { return 0; };
    std::function<int()> back = [] { return 0; };
    std::function<bool()> finish = [] { return true; };
    unsigned buttons = 0;

private:
    void Record(const char* what) { m_calls.push_back(std::to_string(GetDialogId()) + " " + what); }
    std::vector<std::string>& m_calls;
};

class CHeaderSheet final : public CWizardSheet
{
public:
    using CWizardSheet::CWizardSheet;
    std::string HeaderText(int number) const override { return "text " + std::to_string(number); }
};

struct SheetFixture : testing::Test
{
    SheetFixture()
    {
        // The sheet is given references, so the pages live on the heap, where growth of the vector
        // doesn't move them.
        for (int id : {10, 20, 30}) {
            pages.push_back(std::make_unique<CTestPage>(id, calls));
            sheet.AddPage(*pages.back());
        }
    }
    // The sheet's buttons carry their command id in decimal as object name.
    QPushButton* Button(int id) { return sheet.findChild<QPushButton*>(QString::number(id)); }
    void Click(int id) { QTest::mouseClick(Button(id), Qt::LeftButton); }
    std::string Buttons()
    {
        // One digit each for Back, Next, Finish and Cancel: "0101" means that Next and Cancel are
        // enabled.
        std::string state;
        for (int id : {ID_WIZBACK, ID_WIZNEXT, ID_WIZFINISH, IDCANCEL}) state += Button(id)->isEnabled() ? "1" : "0";
        return state;
    }
    // Runs the sheet modally; the steps work it while it is open.
    int Run(std::function<void()> steps)
    {
        // Registered before DoModal, which returns only after this handler has run. Events are
        // processed before the steps so that button changes posted while the first page opened
        // have arrived.
        prompts.ExpectDialog("PropertySheet", [steps](QDialog& dialog) {
            dialog.show();
            QCoreApplication::processEvents();
            steps();
            return dialog.result();
        });
        return sheet.DoModal();
    }

    std::vector<std::string> calls;
    CHeaderSheet sheet{"Terminal Properties", nullptr, 0};
    std::vector<std::unique_ptr<CTestPage>> pages;
    CScriptedPrompts prompts;
};

TEST_F(SheetFixture, RoutesByDialogIdAndBackIsNoHistory)
{
    // Each row: the page's answer, the page shown after it.
    pages[0]->next = [] { return 30; };
    pages[2]->back = [] { return 0; };
    pages[1]->next = [] { return -1; };
    pages[1]->back = [] { return 99; };
    Run([&] {
        EXPECT_EQ(sheet.GetActivePage()->GetDialogId(), 10);
        Click(ID_WIZNEXT);
        EXPECT_EQ(sheet.GetActivePage()->GetDialogId(), 30);
        Click(ID_WIZBACK);
        EXPECT_EQ(sheet.GetActivePage()->GetDialogId(), 20) << "Back goes to the neighbour, not the page before";
        Click(ID_WIZNEXT);
        EXPECT_EQ(sheet.GetActivePage()->GetDialogId(), 20) << "-1 stays";
        Click(ID_WIZBACK);
        EXPECT_EQ(sheet.GetActivePage()->GetDialogId(), 20) << "a page the sheet lacks stays";
        EXPECT_EQ(sheet.findChild<QLabel*>("HeaderTitle")->text(), "text 21");
        EXPECT_EQ(sheet.findChild<QLabel*>("HeaderSubTitle")->text(), "text 22");
        sheet.reject();
    });
}

TEST_F(SheetFixture, PagesAreMadeAtFirstShowAndCancelReachesTheMadeOnes)
{
    const int result = Run([&] {
        EXPECT_NE(pages[0]->GetWindow(), nullptr);
        EXPECT_EQ(pages[1]->GetWindow(), nullptr);
        Click(ID_WIZNEXT);
        Click(ID_WIZBACK);
        // Escape counts as Cancel. Page 10 is active by then, yet page 20 is told too, since its
        // window was made.
        QTest::keyClick(&sheet, Qt::Key_Escape);
    });
    EXPECT_EQ(result, IDCANCEL);
    EXPECT_EQ(pages[2]->GetWindow(), nullptr);
    // Coming back to page 10 logs "active" without a second "init". Page 30 was not shown and
    // hears nothing.
    const std::vector<std::string> expected = {"10 init", "10 active", "10 next", "20 init", "20 active",
                                               "20 back",  "10 active", "10 cancel", "20 cancel"};
    EXPECT_EQ(calls, expected);
}

TEST_F(SheetFixture, ButtonsChangeOnlyWhenThePostedMessageArrives)
{
    pages[0]->buttons = PSWIZB_NEXT | PSWIZB_DISABLEDFINISH;
    pages[1]->buttons = PSWIZB_BACK | PSWIZB_FINISH;
    Run([&] {
        EXPECT_EQ(Buttons(), "0101") << "first page: no Back, Finish disabled";
        // Page 20 asks for its buttons while it becomes active, but the request is only posted;
        // the old state holds until events are processed.
        sheet.SetActivePage(1);
        EXPECT_EQ(Buttons(), "0101") << "not before the message is handled";
        QCoreApplication::processEvents();
        EXPECT_EQ(Buttons(), "1011");
        // A disabled button does nothing, even when its handler is reached.
        Click(ID_WIZNEXT);
        EXPECT_EQ(sheet.GetActiveIndex(), 1);
        // With both Finish flags set, the disabling one wins.
        sheet.SetWizardButtons(PSWIZB_BACK | PSWIZB_NEXT | PSWIZB_FINISH | PSWIZB_DISABLEDFINISH);
        QCoreApplication::processEvents();
        EXPECT_EQ(Buttons(), "1101");
        // Closing the window is treated as Cancel, so the active page is the last one called.
        sheet.close();
    });
    EXPECT_EQ(calls.back(), "20 cancel");
}

TEST_F(SheetFixture, FinishEndsOnlyWhenThePageAgrees)
{
    bool agree = false;
    pages[0]->finish = [&] { return agree; };
    const int result = Run([&] {
        Click(ID_WIZFINISH);
        EXPECT_TRUE(sheet.isVisible()) << "a refused Finish keeps the sheet open";
        agree = true;
        Click(ID_WIZFINISH);
    });
    EXPECT_EQ(result, ID_WIZFINISH);
}

TEST_F(SheetFixture, PageEndingTheSheetGivesZeroAndAFailureMinusOne)
{
    // The answer 0 would normally lead to page 20. Since the sheet has already ended, that page
    // must not be made.
    pages[0]->next = [&] {
        sheet.EndDialog(0);
        return 0;
    };
    EXPECT_EQ(Run([&] { Click(ID_WIZNEXT); }), 0);
    EXPECT_EQ(pages[1]->GetWindow(), nullptr) << "an ended sheet moves no further";

    CHeaderSheet failing("Terminal Properties", nullptr, 0);
    CTestPage page(10, calls);
    failing.AddPage(page);
    // The exception must not leave through Qt's event handling: the sheet closes and DoModal
    // reports -1.
    page.next = []() -> int { throw std::runtime_error("lost"); };
    prompts.ExpectDialog("PropertySheet", [&](QDialog& dialog) {
        dialog.show();
        QTest::mouseClick(failing.findChild<QPushButton*>(QString::number(ID_WIZNEXT)), Qt::LeftButton);
        EXPECT_FALSE(dialog.isVisible());
        return dialog.result();
    });
    EXPECT_EQ(failing.DoModal(), -1);
}

TEST(ComboSearch, FindsByPrefixWithoutCaseFromAStartAndWraps)
{
    QComboBox combo;
    combo.addItems({"RK-40-100", "rk-40-200", "Tx 1", "PersonalComputer"});
    // The search begins after the start row and comes round to the top: from 0, "RK-40" finds row
    // 1, and from 1, "rk" passes rows 2 and 3 and finds 0. An empty prefix fits the next row, and
    // a start beyond the end, such as 7, searches from the top.
    struct Case
    {
        int start;
        const char* prefix;
        int found;
    } cases[] = {{-1, "rk-40", 0}, {0, "RK-40", 1}, {1, "rk", 0}, {2, "", 3}, {-1, "per", 3},
                 {-1, "RK-41", CB_ERR}, {7, "tx", 2}};
    for (const Case& c : cases)
        EXPECT_EQ(FindStringPrefix(combo, c.start, c.prefix), c.found) << c.start << " " << c.prefix;
    combo.setCurrentIndex(2);
    // A search without a match leaves the selection alone.
    EXPECT_EQ(SelectString(combo, -1, "nothing"), CB_ERR);
    EXPECT_EQ(combo.currentIndex(), 2);
    EXPECT_EQ(SelectString(combo, 2, "rk"), 0);
    EXPECT_EQ(combo.currentIndex(), 0);
    QComboBox empty;
    EXPECT_EQ(SelectString(empty, -1, ""), CB_ERR);
}

TEST(SpinButton, StepsWithinItsRangeAndReadsTheBuddyWithoutOverflow)
{
    QWidget parent;
    // The parent owns both widgets and deletes them when the test ends.
    auto* edit = new QLineEdit(&parent);
    auto* spin = new CSpinButtonCtrl(&parent);
    spin->SetBuddy(edit);
    spin->SetRange32(1, 3600);
    QSignalSpy changed(spin, &CSpinButtonCtrl::PositionChanged);
    spin->SetPos32(3599);
    spin->Step(1);
    // Would reach 3601 and is held at 3600. The three calls together give two signals.
    spin->Step(1);
    EXPECT_EQ(edit->text(), "3600");
    ASSERT_EQ(changed.size(), 2);
    EXPECT_EQ(changed[1][0].toInt(), 3600);
    // A number outside the range is brought to the nearer bound and is no error, even when it is
    // too long for an integer. Text that is not wholly a number, "12x" included, sets the error
    // and gives 1.
    struct Case
    {
        const char* text;
        int32_t position;
        bool error;
    } cases[] = {{"12", 12, false}, {"0", 1, false}, {"99999999999999999999", 3600, false},
                 {"-99999999999999999999", 1, false}, {"abc", 1, true}, {"", 1, true}, {"12x", 1, true}};
    for (const Case& c : cases) {
        edit->setText(c.text);
        bool error = false;
        EXPECT_EQ(spin->GetPos32(&error), c.position) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
    }
    spin->SetRange32(10, 1);
    edit->setText("5");
    spin->Step(1);
    EXPECT_EQ(edit->text(), "4") << "a reversed range counts down";
}

}  // namespace
