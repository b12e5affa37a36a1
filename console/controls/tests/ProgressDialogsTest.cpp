/*
 * Drives two progress dialogs and reads the result from their child widgets and getters. One moves
 * a bar by a set step within a range; the other shows a list of steps and scrolls to the running
 * one, unless the whole list fits.
 */
#include "CheckListProgressDlg.h"
#include "ControlsIds.h"
#include "ProgressDlg.h"

#include <QLabel>
#include <QProgressBar>

#include <gtest/gtest.h>

namespace {

// Child widgets carry their control number as object name. The dialog must have a bar, as the
// result is dereferenced.
QProgressBar& Bar(QWidget& dialog) { return *dialog.findChild<QProgressBar*>(QString::number(IDC_PROGRESS_BAR)); }

std::vector<std::string> Steps(int count)
{
    std::vector<std::string> steps;
    for (int i = 0; i < count; ++i) steps.push_back("Step " + std::to_string(i));
    return steps;
}

TEST(ProgressDlgTest, RangeStepsAndTextOfTheOneLineDialog)
{
    ProgressDlg dialog("Upload file", 1000, 0, nullptr);
    EXPECT_EQ(dialog.objectName(), "IDD_170");
    EXPECT_EQ(dialog.windowTitle(), "Corviskline");
    EXPECT_TRUE(dialog.isHidden());
    EXPECT_TRUE(dialog.findChild<QWidget*>("2")->isHidden());
    // Step 0 keeps the bar's own step.
    dialog.StepIt();
    EXPECT_EQ(Bar(dialog).value(), 10);
    // A new range also sets the bar back: two steps of 400 give 800, not 810.
    dialog.SetRange(0, 1000, 400);
    dialog.StepIt();
    dialog.StepIt();
    EXPECT_EQ(Bar(dialog).value(), 800);
    // Never past the upper end.
    dialog.StepIt();
    EXPECT_EQ(Bar(dialog).value(), 1000);
    dialog.SetText("Uploading a.bin");
    EXPECT_EQ(dialog.findChild<QLabel*>("1117")->text(), "Uploading a.bin");

    // A size beyond the bar's int still moves it in proportion.
    dialog.SetRange(0, 4'000'000'000LL, 2'000'000'000LL);
    // 4,000,000,000 does not fit an int, so the bar cannot hold the real values. One step of half
    // the range must put it at half of whatever maximum it uses.
    dialog.StepIt();
    EXPECT_EQ(Bar(dialog).value() * 2, Bar(dialog).maximum());
}

TEST(CheckListProgressDlgTest, AFittingListNeverScrollsALongOneKeepsTheRunningStepInTheMiddle)
{
    CCheckListProgressDlg fitting(nullptr, "Synchronize");
    EXPECT_EQ(fitting.windowTitle(), "Synchronize");
    fitting.AddSteps(Steps(3));
    fitting.Show();
    ASSERT_GE(fitting.GetVisibleLines(), 3);
    for (int i = 0; i < 3; ++i) {
        fitting.SetStepState(i, CCheckListProgressDlg::Running);
        EXPECT_EQ(fitting.GetFirstVisible(), 0);
        fitting.SetStepState(i, CCheckListProgressDlg::Done);
    }
    EXPECT_TRUE(Bar(fitting).isVisible());

    CCheckListProgressDlg longList(nullptr, "Synchronize");
    longList.AddSteps(Steps(60));
    longList.SetShowProgress(false);
    longList.Show();
    const int visible = longList.GetVisibleLines();
    ASSERT_GT(visible, 0);
    ASSERT_LT(visible, 60);
    longList.SetStepState(40, CCheckListProgressDlg::Running);
    EXPECT_EQ(longList.GetFirstVisible(), 40 - visible / 2);
    EXPECT_EQ(longList.GetStepState(40), CCheckListProgressDlg::Running);
    longList.SetStepState(1, CCheckListProgressDlg::Running);
    EXPECT_EQ(longList.GetFirstVisible(), 0);
    EXPECT_FALSE(Bar(longList).isVisible());
    // The window stays on the screen.
    EXPECT_GE(longList.geometry().top(), 0);

    // An index beyond the steps changes nothing and does not scroll.
    longList.SetStepState(40, CCheckListProgressDlg::Running);
    // Step 40 has scrolled the list away from the top, so a jump caused by the bad indexes would
    // show.
    const int first = longList.GetFirstVisible();
    longList.SetStepState(60, CCheckListProgressDlg::Done);
    longList.SetStepState(-1, CCheckListProgressDlg::Done);
    EXPECT_EQ(longList.GetFirstVisible(), first);
    for (int i = 0; i < 60; ++i) EXPECT_NE(longList.GetStepState(i), CCheckListProgressDlg::Done);
}

}  // namespace
