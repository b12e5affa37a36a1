/*
 * Tests four small controls: a picture chooser with a scroll bar, a popup message, a dialog
 * template builder and a folder prompt. Input is given through scroll bar actions, a manual clock
 * and scripted answers, so no test waits for real time or a user. Results are read back from the
 * widgets, from a signal spy and, for the built dialog, from a stored golden dump.
 */
#include "BrowseForFolder.h"
#include "ControlsIds.h"
#include "DlgTemplateBuilder.h"
#include "GoldenDump.h"
#include "ImageCatalog.h"
#include "ManualClock.h"
#include "PopupMessage.h"
#include "ScriptedPrompts.h"
#include "ScrollBitmap.h"

#include <QPainter>
#include <QScrollBar>
#include <QSignalSpy>

#include <gtest/gtest.h>

namespace {

TEST(ScrollBitmapTest, ScrollingStaysWithinThePicturesAndTellsTheParent)
{
    for (const int id : {9101, 9102, 9103})
        CImageCatalog::Instance().Register(id, QSize(16, 16), [id](QPainter& painter, QSize size) {
            painter.fillRect(QRect(QPoint(0, 0), size), QColor(id % 256, 0, 0));
        });
    QWidget parent;
    CScrollBitmap chooser(&parent, 1042);
    QSignalSpy notified(&chooser, &CScrollBitmap::notify);
    auto* bar = chooser.findChild<QScrollBar*>("1");
    ASSERT_NE(bar, nullptr);
    EXPECT_EQ(chooser.GetSelectedId(), -1);
    // With no pictures a step must leave the index at 0 and the selected id at -1.
    bar->triggerAction(QAbstractSlider::SliderSingleStepAdd);
    EXPECT_EQ(chooser.GetIndex(), 0);

    for (const int id : {9101, 9102, 9103}) chooser.AddBitmap(id);
    EXPECT_EQ(chooser.GetSelectedId(), 9101);
    bar->triggerAction(QAbstractSlider::SliderSingleStepSub);
    EXPECT_EQ(chooser.GetIndex(), 0);
    // Five page steps over three pictures stop at the last index, 2, and the bar's value stays in
    // step with it.
    for (int i = 0; i < 5; ++i) bar->triggerAction(QAbstractSlider::SliderPageStepAdd);
    EXPECT_EQ(chooser.GetSelectedId(), 9103);
    EXPECT_EQ(bar->value(), 2);
    // An assertion, because last() below needs at least one recorded signal.
    ASSERT_GE(notified.count(), 1);
    EXPECT_EQ(notified.last().at(0).toInt(), 1042);
    EXPECT_EQ(notified.last().at(1).toInt(), SCROLLBITMAP_SELCHANGE);

    // Selecting by id in code does not tell the parent, while Reset does so exactly once.
    const int before = int(notified.count());
    chooser.SelectId(9102);
    EXPECT_EQ(chooser.GetIndex(), 1);
    EXPECT_EQ(notified.count(), before);
    chooser.Reset();
    EXPECT_EQ(chooser.GetSelectedId(), -1);
    EXPECT_EQ(notified.count(), before + 1);
}

TEST(PopupMessageTest, AMessageHidesAfterItsTimeAndAnEmptyOneAtOnce)
{
    // Created before the popup, so that the popup's timers run on this clock.
    CManualClock clock;
    QWidget parent;
    parent.show();
    CPopupMessage popup(&parent);
    EXPECT_EQ(popup.objectName(), "65535");
    // An empty text hides the popup and starts no timer, even though a time is given.
    popup.SetMessage("", 500);
    EXPECT_TRUE(popup.isHidden());
    EXPECT_EQ(clock.GetTimerCount(), 0u);

    popup.SetMessage("Server <b>alpha</b>", 500);
    EXPECT_TRUE(popup.isVisible());
    EXPECT_EQ(popup.text(), "Server <b>alpha</b>");
    // Plain text keeps markup in a message from being rendered, so the tags appear as typed.
    EXPECT_EQ(popup.textFormat(), Qt::PlainText);
    EXPECT_FALSE(popup.IsExpired());
    clock.Advance(499);
    EXPECT_TRUE(popup.isVisible());
    clock.Advance(1);
    EXPECT_TRUE(popup.isHidden());
    EXPECT_TRUE(popup.IsExpired());
    // The timer is gone after it has fired, so an expired message leaves nothing pending.
    EXPECT_EQ(clock.GetTimerCount(), 0u);

    // Until replaced: no timer.
    popup.SetMessage("stays", 0);
    clock.Advance(10000);
    EXPECT_TRUE(popup.isVisible());
}

TEST(DlgTemplateBuilderTest, ABuiltDialogEqualsItsGoldenDump)
{
    CDlgTemplateBuilder builder;
    builder.BeginTemplate(0, QRect(0, 0, 300, 200), "Chart Properties");
    builder.AddGroupBox("Axes", 0, QRect(7, 7, 140, 60), 1001);
    builder.AddButton("&Logarithmic", BS_AUTOCHECKBOX, QRect(14, 20, 100, 10), 1002);
    builder.AddStatic("Series:", 0, QRect(7, 75, 40, 8), 1003);
    builder.AddComboBox(0, QRect(50, 73, 90, 60), 1004);
    builder.AddButton("OK", BS_DEFPUSHBUTTON, QRect(190, 180, 50, 14), 1);
    // The general call names the window class and full style itself, which allows the disabled
    // button. The buttons above go through a shorter call.
    builder.AddItem(kButtonClass, WS_CHILD | WS_VISIBLE | WS_DISABLED, QRect(245, 180, 50, 14), 2, 0, "Cancel");
    EXPECT_EQ(builder.GetItemCount(), 6);
    // Take hands over the finished dialog, so it comes after the last item and the count.
    const auto dialog = builder.Take();
    ExpectGolden("controls", "ChartPropertiesDialog.txt", DumpDialog(*dialog));
}

TEST(BrowseForFolderTest, TheChosenFolderOrCancel)
{
    CScriptedPrompts prompts;
    // Answers are used up in the order they are scripted: the first DoModal gets the folder, the
    // second a cancel. The display name is the last part of the path.
    prompts.ExpectFolder("/srv/reports");
    prompts.ExpectFolder(std::nullopt);
    CBrowseForFolder browse;
    EXPECT_EQ(browse.DoModal(), IDOK);
    EXPECT_EQ(browse.chosenPath, "/srv/reports");
    EXPECT_EQ(browse.displayName, "reports");
    EXPECT_EQ(browse.DoModal(), IDCANCEL);
}

}  // namespace
