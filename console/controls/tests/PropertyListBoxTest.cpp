/*
 * Checks a list box whose rows can carry an edit or a drop-down beside their caption. The controls
 * are separate widgets in a container, and the list has to keep them in step with its rows. The
 * tests follow that tie through measuring, placing, focus, scrolling and removal.
 */
#include "ListBoxEx.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QScrollBar>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// A font whose text is 13 pixels high.
QFont ThirteenPixelFont()
{
    QFont font("DejaVu Sans");
    for (int pixels = 6; pixels < 30; ++pixels) {
        font.setPixelSize(pixels);
        if (QFontMetrics(font).height() == 13) return font;
    }
    // The search ran out with the font at 29 pixels. The test is marked as failed but goes on with
    // that font.
    ADD_FAILURE() << "no font size gives 13-pixel text";
    return font;
}

TEST(ListBoxExTest, RowsAreAsHighAsTheirTextOrControlAndFourMore)
{
    CListBoxEx list;
    list.SetListFont(ThirteenPixelFont());
    const int caption = list.AddString("Caption");
    const int edit = list.AddEdit("Address", QRect(4, 0, 120, 30));
    const int low = list.AddEdit("Low", QRect(4, 0, 120, 8));
    const int drop = list.AddList("Mode", QRect(4, 0, 120, 200));
    const int tall = list.AddEdit("Tall", QRect(4, 0, 120, 400));
    // 13 pixels of text and 4 more give 17; the 30-pixel edit gives 34.
    EXPECT_EQ(list.MeasureItem(caption), 17);
    EXPECT_EQ(list.MeasureItem(edit), 34);
    // An edit never lower than its text and frame.
    EXPECT_EQ(list.GetControl(low)->height(), 13 + 2 * 2 + 4 + 2 * 2);
    // Closed, the drop-down is as tall as its text needs, not its list.
    EXPECT_LT(list.MeasureItem(drop), 60);
    EXPECT_GE(list.MeasureItem(drop), 17);
    // 400 + 4 would be 404, but the row height stops at 255.
    EXPECT_EQ(list.MeasureItem(tall), 255);
    EXPECT_EQ(list.GetItemExtent(caption), QSize(QFontMetrics(list.font()).horizontalAdvance("Caption"), 17));
    EXPECT_EQ(list.GetControl(caption), nullptr);
    EXPECT_EQ(list.GetControl(9), nullptr);
    EXPECT_EQ(list.GetControl(edit)->parentWidget()->objectName(), "ControlContainer");
    EXPECT_EQ(list.GetControl(edit)->objectName(), "1");
    EXPECT_EQ(list.GetControl(edit)->font(), list.font());
}

TEST(ListBoxExTest, ControlsFollowTheirCaptionsOrStandInOneColumn)
{
    CListBoxEx list;
    list.resize(400, 300);
    list.AddEdit("A", QRect(4, 1, 100, 24));
    list.AddList("A much longer caption", QRect(6, 0, 100, 100));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QFontMetrics metrics = list.fontMetrics();
    const QRect first = list.visualItemRect(list.item(0));
    const QRect second = list.visualItemRect(list.item(1));
    // Left is 12, the caption's width and the rect's own x; top is the row's top, the rect's y and
    // 2, half of the four spare pixels.
    EXPECT_EQ(list.GetControl(0)->pos(), QPoint(12 + metrics.horizontalAdvance("A") + 4, first.top() + 1 + 2));
    EXPECT_EQ(list.GetControl(1)->pos(), QPoint(12 + metrics.horizontalAdvance("A much longer caption") + 6, second.top() + 2));
    EXPECT_TRUE(list.GetControl(0)->isVisible());

    list.SetCaptionWidth(150);
    list.viewport()->repaint();
    // 150 + 4 and 150 + 6: a set caption width replaces both the measured width and the 12 in
    // front.
    EXPECT_EQ(list.GetControl(0)->x(), 154);
    EXPECT_EQ(list.GetControl(1)->x(), 156);
}

TEST(ListBoxExTest, SelectingAControlRowFocusesItsControlAndFocusingAControlSelectsItsRow)
{
    CListBoxEx list;
    list.resize(400, 300);
    list.AddString("Options");
    list.AddEdit("Name", QRect(0, 0, 100, 24));
    list.AddList("Kind", QRect(0, 0, 100, 100));
    list.show();
    list.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&list));
    list.setFocus();
    // Row 0 has no control, so the list itself keeps the focus and gets the Down key.
    list.setCurrentRow(0);
    QTest::keyClick(&list, Qt::Key_Down);
    EXPECT_EQ(list.currentRow(), 1);
    EXPECT_TRUE(list.GetControl(1)->hasFocus());

    list.GetControl(2)->setFocus();
    EXPECT_EQ(list.currentRow(), 2);
}

TEST(ListBoxExTest, ScrollingHidesTheControlsOfRowsThatLeftAndShowsThoseThatCameIn)
{
    CListBoxEx list;
    list.resize(300, 200);
    // 30 rows of at least 28 pixels need 840, far more than the list's 200, so the last row starts
    // out of sight.
    for (int i = 0; i < 30; ++i) list.AddEdit("Row " + std::to_string(i), QRect(0, 0, 100, 24));
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    QCoreApplication::processEvents();
    EXPECT_TRUE(list.GetControl(0)->isVisible());
    EXPECT_FALSE(list.GetControl(29)->isVisible());

    list.verticalScrollBar()->setValue(list.verticalScrollBar()->maximum());
    QCoreApplication::processEvents();

    list.viewport()->repaint();
    EXPECT_FALSE(list.GetControl(0)->isVisible());
    EXPECT_TRUE(list.GetControl(29)->isVisible());
    const QRect last = list.visualItemRect(list.item(29));
    EXPECT_EQ(list.GetControl(29)->y(), last.top() + 2);
    // With the container at the origin, a control's position can be compared directly with
    // visualItemRect.
    EXPECT_EQ(list.GetContainer()->pos(), QPoint(0, 0));
}

TEST(ListBoxExTest, ClearingOrRemovingRowsDeletesTheirControls)
{
    CListBoxEx list;
    list.AddString("Options");
    list.AddEdit("Name", QRect(0, 0, 100, 24));
    list.AddList("Kind", QRect(0, 0, 100, 100));
    list.AddEdit("Other", QRect(0, 0, 100, 24));
    QPointer<QWidget> name = list.GetControl(1);
    QPointer<QWidget> kind = list.GetControl(2);
    QPointer<QWidget> other = list.GetControl(3);
    // takeItem hands the item to the caller, so it has to be deleted here. The later rows move up,
    // and GetControl(1) then finds the drop-down of the old row 2. A QPointer turns null when its
    // widget is deleted, which makes the deletion visible.
    delete list.takeItem(1);
    EXPECT_TRUE(name.isNull());
    EXPECT_EQ(list.GetControl(1), kind.data());
    EXPECT_EQ(list.count(), 3);
    list.clear();
    EXPECT_TRUE(kind.isNull());
    EXPECT_TRUE(other.isNull());
    EXPECT_EQ(list.GetItem(0), nullptr);
}

}  // namespace
