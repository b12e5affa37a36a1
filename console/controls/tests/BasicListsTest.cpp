#include "EditNodeName.h"
#include "ManualClock.h"
#include "VyxIndexedListControl.h"
#include "VyxListBox.h"

#include <QDialog>
#include <QMouseEvent>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

namespace {

// Items "a" to "d" with data 1 to 4, image 10 to 13 and a second column "a2" to "d2".
void Fill(VyxListControl& list)
{
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 50);
    list.InsertColumn(1, "More", LVCFMT_LEFT, 50);
    for (int i = 0; i < 4; ++i) {
        const std::string text(1, char('a' + i));
        list.InsertDataImageItem(i, text, i + 1, 10 + i);
        list.SetItemText(i, 1, text + "2");
    }
}

std::string Order(const VyxListControl& list)
{
    std::string order;
    for (int i = 0; i < list.GetItemCount(); ++i) order += list.GetItemText(i) + (list.IsItemSelected(i) ? "*" : "");
    return order;
}

TEST(VyxListControlTest, MovingSelectedItemsMovesEachOnePlaceUnlessOneStandsAtTheEnd)
{
    const struct
    {
        std::vector<int> selected;
        bool down;
        const char* order;
        bool moves;
    } cases[] = {
        {{3}, true, "abcd*", false},     {{1, 3}, true, "ab*cd*", false}, {{0}, false, "a*bcd", false},
        {{0, 2}, false, "a*bc*d", false}, {{0, 2}, true, "ba*dc*", true},  {{1, 3}, false, "b*ad*c", true},
        {{1, 2}, true, "adb*c*", true},   {{}, true, "abcd", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.order);
        VyxListControl list;
        Fill(list);
        for (const int item : c.selected) list.SetItemSelected(item, true);
        if (c.down) list.MoveSelectedDown();
        else list.MoveSelectedUp();
        EXPECT_EQ(Order(list), c.order);
        for (int i = 0; i < list.GetItemCount(); ++i) {
            const int original = list.GetItemText(i)[0] - 'a';
            EXPECT_EQ(list.GetItemData(i), original + 1);
            EXPECT_EQ(list.GetItemImage(i, 0), 10 + original);
            // A moved item keeps its first column only.
            EXPECT_EQ(list.GetItemText(i, 1).empty(), c.moves && list.IsItemSelected(i));
        }
    }
}

TEST(VyxListControlTest, ColumnsWidenToTheirTextsAndNeverNarrow)
{
    VyxListControl list;
    list.InsertItem(0, "first");
    ASSERT_EQ(list.GetColumnCount(), 1);
    EXPECT_EQ(list.GetColumnHeading(0), "");
    EXPECT_EQ(list.GetColumnWidth(0), list.GetStringWidth("first") + 16);
    list.InsertItem(1, "x");
    EXPECT_EQ(list.GetColumnWidth(0), list.GetStringWidth("first") + 16);

    CImageList images;
    list.SetImageList(&images);
    EXPECT_EQ(list.GetColumnWidth(0), list.GetStringWidth("first") + 36);
    list.SetItemText(1, 0, "a longer text than before");
    EXPECT_EQ(list.GetColumnWidth(0), list.GetStringWidth("a longer text than before") + 36);

    VyxListControl icons;
    icons.SetReportView(false);
    icons.InsertItem(0, "first");
    EXPECT_EQ(icons.GetColumnCount(), 0);
    EXPECT_EQ(icons.GetItemText(0), "first");
    icons.InsertColumn(0, "Name", LVCFMT_LEFT, 10);
    icons.SetItemText(0, 0, "a text much wider than ten pixels");
    EXPECT_EQ(icons.GetColumnWidth(0), 10);
}

// A list without report columns (the rights lists of the security page) gives each item the
// list's width, so a name wider than a header's default section is not cut.
TEST(VyxListControlTest, AListWithoutColumnsShowsItsItemsAcrossTheList)
{
    VyxIndexedListControl list;
    list.SetReportView(false);
    const std::string text = "Logoff Sentrel Users and more";
    list.AddItem(text, 1);
    list.resize(300, 120);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    const QRect item = list.visualRect(list.model()->index(0, 0));
    EXPECT_GE(item.width(), list.fontMetrics().horizontalAdvance(QString::fromStdString(text)));
    EXPECT_EQ(item.width(), list.viewport()->width());
    // A report list keeps the widths it was given.
    list.SetReportView(true);
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 40);
    EXPECT_EQ(list.GetColumnWidth(0), 40);
}

TEST(VyxListControlTest, AnEmptyListShowsItsWordUntilItHasAnItem)
{
    VyxListControl list;
    list.SetReportView(true);
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 150);
    list.resize(240, 120);
    const auto drawn = [&list] {
        const QImage picture = list.viewport()->grab().toImage();
        int marked = 0;
        for (int y = 0; y < picture.height(); ++y)
            for (int x = 0; x < picture.width(); ++x) marked += picture.pixel(x, y) != picture.pixel(0, picture.height() - 1);
        return marked;
    };
    EXPECT_EQ(drawn(), 0) << "no word set: a blank list";
    list.SetEmptyText("No display client to add.");
    EXPECT_GT(drawn(), 0);
    list.AddItem("Front Desk", 0);
    const int withItem = drawn();
    list.SetEmptyText("");
    EXPECT_EQ(drawn(), withItem) << "the word goes once the list has an item";
}

TEST(VyxListControlTest, TextsDataAndSelectionsAreCollectedInItemOrder)
{
    VyxListControl list;
    const std::vector<intptr_t> shortData{7};
    EXPECT_FALSE(list.AddItems({"x", "y"}, &shortData));
    EXPECT_EQ(list.GetItemCount(), 1);
    EXPECT_TRUE(list.AddItems({"y", "z"}));
    EXPECT_EQ(list.GetSelectedItem(), -1);
    list.SetItemSelected(2, true);
    list.SetItemSelected(0, true);
    std::vector<std::string> texts;
    list.GetAllTexts(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"x", "y", "z"}));
    std::vector<intptr_t> data;
    list.GetAllItemData(data);
    EXPECT_EQ(data, (std::vector<intptr_t>{7, 0, 0}));
    data.clear();
    list.GetSelectedItemData(data);
    EXPECT_EQ(data, (std::vector<intptr_t>{7, 0}));
    EXPECT_EQ(list.GetSelectedItem(), 0);
    list.DeleteSelectedItems();
    EXPECT_EQ(Order(list), "y");
    list.DeleteAllColumns();
    EXPECT_EQ(list.GetColumnCount(), 0);
}

class HoverOwner : public ::testing::Test
{
protected:
    void Move(QPoint at)
    {
        QMouseEvent move(QEvent::MouseMove, QPointF(at), list->viewport()->mapToGlobal(QPointF(at)), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(list->viewport(), &move);
    }
    void Leave()
    {
        QEvent leave(QEvent::Leave);
        QCoreApplication::sendEvent(list->viewport(), &leave);
    }

    CManualClock clock;
    QWidget owner;
    VyxListControl* list = new VyxListControl(&owner);
};

TEST_F(HoverOwner, AHoverReachesTheOwnerOnceAtEachNewPlace)
{
    list->move(40, 30);
    owner.resize(300, 300);
    owner.show();
    QSignalSpy hovers(list, &VyxListControl::mouseHover);
    QSignalSpy leaves(list, &VyxListControl::mouseLeave);

    // Off by default.
    Move(QPoint(5, 5));
    clock.Advance(1000);
    Leave();
    EXPECT_EQ(hovers.count(), 0);
    EXPECT_EQ(leaves.count(), 0);

    list->SetHoverRelay(&owner, true);
    list->SetHoverTime(50);
    Move(QPoint(10, 20));
    clock.Advance(49);
    EXPECT_EQ(hovers.count(), 0);
    clock.Advance(1);
    ASSERT_EQ(hovers.count(), 1);
    const QPoint mapped = list->viewport()->mapTo(&owner, QPoint(10, 20));
    EXPECT_EQ(hovers.at(0).at(0).toPoint(), mapped);
    clock.Advance(500);
    EXPECT_EQ(hovers.count(), 1);

    Leave();
    EXPECT_EQ(leaves.count(), 1);
    Move(QPoint(10, 20));
    clock.Advance(500);
    EXPECT_EQ(hovers.count(), 1);
    Move(QPoint(11, 20));
    clock.Advance(50);
    EXPECT_EQ(hovers.count(), 2);
}

TEST(VyxIndexedListControlTest, EachItemHoldsItsIdUntilItGoes)
{
    VyxIndexedListControl list;
    for (const int64_t id : {int64_t(5000000000LL), int64_t(2), int64_t(3), int64_t(4), int64_t(5)}) list.AddItem("id " + std::to_string(id), id);
    EXPECT_EQ(list.GetCellCount(), 5u);
    list.SetItemSelected(1, true);
    list.SetItemSelected(3, true);
    std::vector<int64_t> ids;
    list.GetSelectedIds(ids);
    EXPECT_EQ(ids, (std::vector<int64_t>{2, 4}));
    list.MoveSelectedUp();
    ids.clear();
    list.GetAllIds(ids);
    EXPECT_EQ(ids, (std::vector<int64_t>{2, 5000000000LL, 4, 3, 5}));
    EXPECT_EQ(list.GetCellCount(), 5u);
    list.DeleteSelectedItems();
    ids.clear();
    list.GetAllIds(ids);
    EXPECT_EQ(ids, (std::vector<int64_t>{5000000000LL, 3, 5}));
    EXPECT_EQ(list.GetCellCount(), 3u);
    list.DeleteAllItems();
    EXPECT_EQ(list.GetCellCount(), 0u);
}

TEST(VyxListBoxTest, StringsDataAndSelections)
{
    VyxListBox box;
    const std::vector<intptr_t> data{1, 2};
    EXPECT_FALSE(box.AddStrings({"a", "b", "c"}, &data));
    EXPECT_EQ(box.count(), 2);
    box.AddString("c", 3);
    box.item(0)->setSelected(true);
    box.item(2)->setSelected(true);
    std::vector<std::string> texts;
    box.GetSelectedStrings(texts);
    EXPECT_EQ(texts, (std::vector<std::string>{"a", "c"}));
    std::vector<intptr_t> chosen;
    box.GetSelectedItemData(chosen);
    EXPECT_EQ(chosen, (std::vector<intptr_t>{1, 3}));
    box.DeleteSelectedStrings();
    texts.clear();
    box.GetAllStrings(texts);
    EXPECT_EQ(texts, std::vector<std::string>{"b"});
    EXPECT_EQ(box.GetItemData(0), 2);
    EXPECT_EQ(box.GetText(5), "");
}

TEST(EditNodeNameTest, EnterAndEscStayInTheEditWhileAPlainEditEndsTheDialog)
{
    for (const bool ours : {true, false}) {
        for (const Qt::Key key : {Qt::Key_Return, Qt::Key_Escape}) {
            QDialog dialog;
            auto* layout = new QVBoxLayout(&dialog);
            QLineEdit* edit = ours ? new CEditNodeName(&dialog) : new QLineEdit(&dialog);
            auto* ok = new QPushButton("OK", &dialog);
            ok->setDefault(true);
            QObject::connect(ok, &QPushButton::clicked, &dialog, &QDialog::accept);
            layout->addWidget(edit);
            layout->addWidget(ok);
            dialog.show();
            edit->setFocus();
            QTest::keyClick(edit, key);
            EXPECT_EQ(dialog.isVisible(), ours) << "key " << key;
        }
    }
}

}  // namespace
