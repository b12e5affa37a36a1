/*
 * Tests the extended list, whose rows hold cells with their own text, image, colours, bold flag
 * and format. The first tests change columns and cells and read the cells back; later ones check
 * rectangles, tooltips and colour choices. Drawing is checked on two paths, a grab of the viewport
 * for the screen and DrawItem on a wide image for printing, by looking for solid colours at known
 * places. The expected places on a page follow from scaling the column widths to the page's width.
 */
#include "GoldenDump.h"
#include "ImageCatalog.h"
#include "ListCtrlEx.h"
#include "ListCtrlExTextCell.h"
#include "ListDump.h"

#include <QCoreApplication>
#include <QHeaderView>
#include <QHelpEvent>
#include <QImage>
#include <QPainter>
#include <QTest>
#include <QToolTip>

#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

// The image catalogue is one shared instance, so these ids are kept apart from those other tests
// register.
constexpr int kRed = 9201;
constexpr int kGreen = 9202;

void RegisterImages()
{
    for (const auto& [id, color] : {std::pair{kRed, QColor(Qt::red)}, std::pair{kGreen, QColor(Qt::green)}})
        CImageCatalog::Instance().Register(id, QSize(16, 16), [color](QPainter& painter, QSize size) {
            // One solid colour per image, so a single pixel tells which image was drawn.
            painter.fillRect(QRect(QPoint(0, 0), size), color);
        });
}

// Three columns, two items with texts "r<item>c<column>".
void Fill(CListCtrlEx& list)
{
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 80);
    list.InsertColumn(1, "Count", LVCFMT_RIGHT, 60);
    list.InsertColumn(2, "State", LVCFMT_CENTER, 70);
    for (int item = 0; item < 2; ++item) {
        // The text given here does not become the cell's text; SetItem below sets what the cells
        // show. The image -1 stands for none.
        list.InsertItem(item, "ignored");
        for (int column = 0; column < 3; ++column)
            list.SetItem(item, column, LVIF_TEXT, "r" + std::to_string(item) + "c" + std::to_string(column), -1);
    }
}

TEST(ListCtrlExTest, ColumnsInsertedAndDeletedKeepEveryRowsCellsInStep)
{
    CListCtrlEx list;
    Fill(list);
    // The bold flag marks one cell so that it can be followed: it moves from column 1 to 2 when a
    // column is inserted before it, and back when that column is deleted.
    list.SetCellBold(1, 1, true);
    EXPECT_EQ(list.InsertColumn(1, "New", LVCFMT_LEFT, 40), 1);
    for (int item = 0; item < 2; ++item) {
        ASSERT_EQ(list.GetRow(item)->GetCellCount(), 4);
        // Each cell stores its own column number, which must be renumbered for the cells behind an
        // inserted or deleted column.
        for (int column = 0; column < 4; ++column) EXPECT_EQ(list.GetCell(item, column)->column, column);
        EXPECT_EQ(list.GetItemText(item, 1), "");
        EXPECT_EQ(list.GetItemText(item, 2), "r" + std::to_string(item) + "c1");
    }
    EXPECT_EQ(list.GetCell(1, 2)->bold, 1);
    EXPECT_EQ(list.GetCell(1, 1)->bold, 0);
    EXPECT_TRUE(list.DeleteColumn(1));
    EXPECT_EQ(list.GetCell(1, 1)->bold, 1);
    EXPECT_EQ(list.GetCell(1, 1)->column, 1);
    EXPECT_EQ(list.GetItemText(1, 2), "r1c2");
    EXPECT_EQ(list.GetRow(0)->GetCellCount(), 3);
    EXPECT_EQ(list.GetRow(1)->GetItemIndex(), 1);

    // Cell operations outside the cells change nothing.
    list.SetCellColors(0, -2, kColorBits, RGB(1, 2, 3));
    list.SetCellColors(5, 0, kColorBits, RGB(1, 2, 3));
    EXPECT_EQ(list.GetCell(0, 0)->colors, list.GetColorSet());
    EXPECT_EQ(list.GetCell(0, 7), nullptr);
}

TEST(ListCtrlExTest, ANewItemIsEmptyUntilSetAndResetRestoresTheCell)
{
    CListCtrlEx list;
    list.InsertColumn(0, "Name", LVCFMT_LEFT, 80);
    list.InsertColumn(1, "Other", LVCFMT_LEFT, 80);
    EXPECT_EQ(list.InsertItem(0, "shown later"), 0);
    EXPECT_EQ(list.GetItemText(0, 0), "");
    EXPECT_EQ(list.GetCell(0, 0)->image, -1);
    // 0x8024 is DT_END_ELLIPSIS, DT_SINGLELINE and DT_VCENTER together, the format a new cell
    // starts with.
    EXPECT_EQ(list.GetCell(0, 0)->GetFormat(), 0x8024u);
    // A text-only set still gives the cell its image.
    EXPECT_TRUE(list.SetItem(0, 1, LVIF_TEXT, "text", 0));
    EXPECT_EQ(list.GetCell(0, 1)->image, 0);
    // The cell and the item keep separate images. Without LVIF_IMAGE in the mask only the cell
    // takes the 0.
    EXPECT_EQ(list.GetItemImage(0, 1), -1);

    // The last argument is a mask of the bits to replace, and the old format is returned. Clearing
    // right and centre and then setting right turns 0x8024 into 0x8026.
    EXPECT_EQ(list.SetCellFormat(0, 1, DT_RIGHT, DT_RIGHT | DT_CENTER), 0x8024u);
    EXPECT_EQ(list.GetCell(0, 1)->GetFormat(), 0x8026u);
    // An empty value with the ellipsis bit as mask just removes that bit: 0x8024 becomes 0x24. The
    // row call returns 0, not an old format.
    EXPECT_EQ(list.SetRowFormat(0, 0, DT_END_ELLIPSIS), 0u);
    EXPECT_EQ(list.GetCell(0, 0)->GetFormat(), 0x24u);
    list.SetRowColors(0, CLR_WINDOW | CLR_WINDOWTEXT, RGB(9, 8, 7));
    list.SetCellBold(0, -1, true);
    // Column -1 resets every cell of the row. Colours, bold, format, image and text all differ
    // from their defaults somewhere in the row before this, so each expectation below tests a real
    // change.
    list.ResetCells(0, -1);
    for (int column = 0; column < 2; ++column) {
        const CListCtrlExCell& cell = *list.GetCell(0, column);
        EXPECT_EQ(cell.image, -1);
        EXPECT_EQ(cell.bold, 0);
        EXPECT_EQ(cell.GetFormat(), 0x8024u);
        EXPECT_EQ(cell.colors, list.GetColorSet());
        EXPECT_EQ(list.GetItemText(0, column), "");
    }
}

TEST(ListCtrlExTest, CellRectanglesEndWhereTheNextColumnBegins)
{
    CListCtrlEx list;
    list.resize(400, 200);
    list.show();
    Fill(list);
    QRect bounds;
    QRect next;
    ASSERT_TRUE(list.GetCellRect(0, 0, LVIR_BOUNDS, bounds));
    ASSERT_TRUE(list.GetCellRect(0, 1, LVIR_BOUNDS, next));
    // QRect::right() is the last pixel inside, so the neighbour starts one further on.
    EXPECT_EQ(bounds.right() + 1, next.left());
    EXPECT_EQ(bounds.width(), 80);
    QRect label;
    ASSERT_TRUE(list.GetCellRect(1, 2, LVIR_LABEL, label));
    // Column 2 is 70 wide and directly follows column 1, so its label ends 70 pixels after column
    // 1 does.
    EXPECT_EQ(label.right(), next.right() + 70);
    EXPECT_FALSE(list.GetCellRect(2, 0, LVIR_BOUNDS, bounds));
    EXPECT_FALSE(list.GetCellRect(0, 3, LVIR_BOUNDS, bounds));
    EXPECT_FALSE(list.GetCellRect(-1, 0, LVIR_BOUNDS, bounds));

    // With a single column there is no next one to end the cell, so the cell must match the
    // sub-item rectangle itself.
    CListCtrlEx single;
    single.resize(400, 200);
    single.show();
    single.InsertColumn(0, "Only", LVCFMT_LEFT, 120);
    single.InsertItem(0, "");
    ASSERT_TRUE(single.GetCellRect(0, 0, LVIR_BOUNDS, bounds));
    EXPECT_EQ(bounds, single.GetSubItemRect(0, 0, LVIR_BOUNDS));
}

// An attribute and value list in a wide pane: the value column shows the width left, its set width
// stays what the page keeps, and a text cut in any column shows whole as a tooltip.
TEST(ListCtrlExTest, TheLastColumnFillsThePaneAndACutTextIsItsTooltip)
{
    CListCtrlEx list;
    list.SetFillLastColumn(true);
    list.InsertColumn(0, "Attribute", LVCFMT_LEFT, 100);
    list.InsertColumn(1, "Value", LVCFMT_LEFT, 80);
    const std::string error = "cannot connect to vm:2032: Connection refused by the remote host";
    list.InsertItem(0, "");
    list.SetItem(0, 0, LVIF_TEXT, "Error", 0);
    list.SetItem(0, 1, LVIF_TEXT, error, 0);
    list.InsertItem(1, "");
    list.SetItem(1, 0, LVIF_TEXT, "No login information supplied by the terminal server", 0);
    list.resize(900, 200);
    list.show();
    // Lets the pending resize and layout events run, since the last column's shown width follows
    // the viewport.
    QCoreApplication::processEvents();
    const int left = list.viewport()->width() - 100;
    EXPECT_EQ(list.header()->sectionSize(1), left);
    EXPECT_EQ(list.GetColumnWidth(1), 80) << "the width set, which the page saves";
    // At most 50 pixels remain beside the first column, fewer than the 80 set, so the last column
    // stays at 80.
    list.resize(150, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(list.header()->sectionSize(1), 80) << "never narrower than set";
    list.SetColumnWidth(0, 60);
    QCoreApplication::processEvents();
    // Up to 90 pixels remain beside the first column, but the viewport may be narrower than the
    // widget, so the set width of 80 is kept as the lower bound here too.
    EXPECT_EQ(list.header()->sectionSize(1), std::max(80, list.viewport()->width() - 60));

    const auto tip = [&list](int item, int column) {
        QToolTip::hideText();
        // A tooltip may take a moment to disappear. Without this wait the text of the previous
        // cell could be taken for the next one's.
        EXPECT_TRUE(QTest::qWaitFor([] { return !QToolTip::isVisible(); }, 5000));
        const QRect cell = list.visualRect(list.model()->index(item, column));
        QHelpEvent help(QEvent::ToolTip, cell.center(), list.viewport()->mapToGlobal(cell.center()));
        // The help event is what Qt sends when the pointer rests. Sending it straight to the
        // viewport avoids moving a real pointer.
        QCoreApplication::sendEvent(list.viewport(), &help);
        return QToolTip::isVisible() ? QToolTip::text().toStdString() : std::string();
    };
    EXPECT_EQ(tip(1, 0), "No login information supplied by the terminal server");
    EXPECT_EQ(tip(0, 1), error);
    EXPECT_EQ(tip(0, 0), "") << "a whole text has none";
    QToolTip::hideText();
}

TEST(ListCtrlExTest, ColoursFollowSelectionFocusAndStyle)
{
    // Four of the eight looks, the first, fourth, fifth and last, end in the same three choices.
    // The other four pair up: the second and seventh share text and text background, as do the
    // third and the eighth's neighbour, yet their fills differ. The fill must therefore be chosen
    // apart from the text background.
    const struct
    {
        CSelectionLook look;
        CColorChoice expected;
    } cases[] = {
        {{false, true, true, true, 0}, {0x400, 0x200, 0x200}},
        {{true, true, true, false, 1}, {0x100, 0x080, 0x080}},
        {{true, true, false, true, 1}, {0x400, 0x008, 0x080}},
        {{true, true, false, false, 0}, {0x400, 0x200, 0x200}},
        {{true, false, true, true, 1}, {0x400, 0x200, 0x200}},
        {{true, false, true, false, 0}, {0x100, 0x080, 0x200}},
        {{true, false, false, true, 0}, {0x400, 0x008, 0x200}},
        {{true, false, false, false, 0}, {0x400, 0x200, 0x200}},
    };
    for (const auto& c : cases) {
        const CColorChoice got = ChooseColors(c.look);
        EXPECT_EQ(got.text, c.expected.text);
        EXPECT_EQ(got.textBackground, c.expected.textBackground);
        EXPECT_EQ(got.fill, c.expected.fill);
    }
}

TEST(ListCtrlExTest, TextFormatsAndHeaderAlignment)
{
    // The header's alignment counts only when the format has none of its own: DT_RIGHT wins over a
    // centred header, and DT_CENTER over a right-aligned one. Without DT_SINGLELINE the text wraps
    // and starts at the top.
    const struct
    {
        unsigned format;
        int header;
        int expected;
    } cases[] = {
        {kCellFormat, LVCFMT_LEFT, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextSingleLine},
        {kCellFormat, LVCFMT_RIGHT, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine},
        {kCellFormat, LVCFMT_CENTER, Qt::AlignHCenter | Qt::AlignVCenter | Qt::TextSingleLine},
        {kCellFormat | DT_RIGHT, LVCFMT_CENTER, Qt::AlignRight | Qt::AlignVCenter | Qt::TextSingleLine},
        {DT_CENTER, LVCFMT_RIGHT, Qt::AlignHCenter | Qt::AlignTop | Qt::TextWordWrap},
        {DT_SINGLELINE | DT_BOTTOM, LVCFMT_LEFT, Qt::AlignLeft | Qt::AlignBottom | Qt::TextSingleLine},
    };
    for (const auto& c : cases) EXPECT_EQ(QtTextFlags(c.format, c.header), c.expected) << c.format;
}

QColor PixelAt(const QImage& image, int x, int y) { return QColor(image.pixel(x, y)); }

TEST(ListCtrlExTest, PrintingScalesTheColumnsToThePageAndDrawsTheImages)
{
    RegisterImages();
    CImageList images{{kRed, kGreen}, QSize(16, 16)};
    CListCtrlEx list;
    list.resize(500, 200);
    list.show();
    list.SetImageList(&images);
    // The widths 100 and 300 are scaled by 2400 / 400 = 6, so column 0 covers the page's pixels 0
    // to 599 and column 1 the pixels 600 to 2399.
    list.InsertColumn(0, "A", LVCFMT_LEFT, 100);
    list.InsertColumn(1, "B", LVCFMT_LEFT, 300);
    list.InsertItem(0, "");
    list.SetCellColors(0, 0, CLR_WINDOW, RGB(0, 0, 255));
    list.SetCellColors(0, 1, CLR_WINDOW, RGB(255, 255, 0));
    // A text-only set also gives the cell image 1, the green one. Column 0 keeps no image, so its
    // cell is plain blue.
    list.SetItem(0, 1, LVIF_TEXT, "", 1);

    QImage page(2400, 40, QImage::Format_RGB32);
    page.fill(Qt::white);
    {
        QPainter painter(&page);
        list.DrawItem(CDrawItemRecord{&painter, 0, QRect(0, 10, 2400, 20), true});
    }
    // Pixel 599 is the last of column 0. Pixel 620 is past the 16-pixel image that starts at 600,
    // so it shows the cell's own colour. The row covers y 10 to 29, which leaves y 5 white.
    EXPECT_EQ(PixelAt(page, 599, 25), QColor(0, 0, 255));
    EXPECT_EQ(PixelAt(page, 620, 25), QColor(255, 255, 0));
    EXPECT_EQ(PixelAt(page, 2399, 25), QColor(255, 255, 0));
    // The image of column 1 at the printed cell's left edge.
    EXPECT_EQ(PixelAt(page, 605, 20), QColor(Qt::green));
    EXPECT_EQ(PixelAt(page, 100, 5), QColor(Qt::white));

    // Columns without width print nothing.
    list.SetColumnWidth(0, 0);
    list.SetColumnWidth(1, 0);
    QImage empty(2400, 40, QImage::Format_RGB32);
    empty.fill(Qt::white);
    {
        QPainter painter(&empty);
        list.DrawItem(CDrawItemRecord{&painter, 0, QRect(0, 10, 2400, 20), true});
    }
    EXPECT_EQ(empty.copy(0, 0, 2400, 40), [] {
        QImage white(2400, 40, QImage::Format_RGB32);
        white.fill(Qt::white);
        return white;
    }());
}

TEST(ListCtrlExTest, ATextOnlySetWithImageZeroDrawsImageZeroOnScreen)
{
    RegisterImages();
    CImageList images{{kRed, kGreen}, QSize(16, 16)};
    CListCtrlEx list;
    list.resize(300, 120);
    list.show();
    list.SetImageList(&images);
    list.InsertColumn(0, "A", LVCFMT_LEFT, 120);
    list.InsertItem(0, "");
    list.SetItem(0, 0, LVIF_TEXT, "x", 0);
    const QImage shown = list.viewport()->grab().toImage();
    // The image fills its icon rectangle with one colour, so the centre is a sure place to look.
    const QRect icon = list.GetSubItemRect(0, 0, LVIR_ICON);
    EXPECT_EQ(QColor(shown.pixel(icon.center())), QColor(Qt::red));
}

// Whether the caption's red shows anywhere in the rectangle.
bool RedIn(const QImage& image, const QRect& area)
{
    // Cuts the area to the image, because reading a pixel outside it is invalid.
    const QRect inside = area.intersected(image.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QColor pixel(image.pixel(x, y));
            // The bounds leave room for smoothed glyph edges. On white, a pixel counts once about
            // two thirds of it is red; black text never counts.
            if (pixel.red() > 160 && pixel.green() < 90 && pixel.blue() < 90) return true;
        }
    return false;
}

constexpr int kPrintedRow = 50;

// The list's first rows as printing draws them on a page of the width, one row every kPrintedRow
// pixels in a 30-pixel font.
QImage PrintedRows(CListCtrlEx& list, int rows, int width)
{
    QImage page(width, kPrintedRow * rows, QImage::Format_RGB32);
    page.fill(Qt::white);
    QPainter painter(&page);
    QFont font = painter.font();
    // The size is in pixels, so the text's length does not depend on the image's resolution, and a
    // line fits the row height of 50.
    font.setPixelSize(30);
    painter.setFont(font);
    for (int each = 0; each < rows; ++each)
        list.DrawItem(CDrawItemRecord{&painter, each, QRect(0, each * kPrintedRow, width, kPrintedRow), true});
    return page;
}

TEST(ListCtrlExTest, AHeadingsCaptionRunsOnAcrossTheEmptyCellsOnScreenAndOnAPage)
{
    const std::string caption = "A heading caption that runs on across the empty cells of its row";
    // A row is a heading when its first text is not blank, is left-aligned and is followed only by
    // blank cells. Texts of spaces count as blank, both in the later cells and, in the last case,
    // in the first one.
    const struct
    {
        std::string first;
        unsigned format;
        std::string second;
        std::string third;
        bool heading;
    } cases[] = {
        {caption, kCellFormat, "", "", true},
        {caption, kCellFormat, " ", "  ", true},
        {caption, kCellFormat, "x", "", false},
        {caption, kCellFormat, "", "x", false},
        {caption, kCellFormat | DT_RIGHT, "", "", false},
        {caption, kCellFormat | DT_CENTER, "", "", false},
        {" ", kCellFormat, "", "", false},
    };
    CListCtrlEx list;
    list.resize(400, 300);
    list.show();
    list.InsertColumn(0, "Caption", LVCFMT_LEFT, 60);
    list.InsertColumn(1, "Value", LVCFMT_LEFT, 60);
    list.InsertColumn(2, "More", LVCFMT_LEFT, 200);
    int item = 0;
    for (const auto& c : cases) {
        list.InsertItem(item, "");
        for (int column = 0; column < 3; ++column)
            list.SetItem(item, column, LVIF_TEXT, std::vector{c.first, c.second, c.third}[size_t(column)], -1);
        // The mask ~0u replaces every bit, so the cell has exactly the format of the case.
        list.SetCellFormat(item, 0, c.format, ~0u);
        // Only the first cell's text is red, so red found in a later column can only be the
        // caption running on.
        list.SetCellColors(item, 0, CLR_WINDOWTEXT, RGB(255, 0, 0));
        ++item;
    }

    // One grab and one page serve all cases; each case is looked up by its row.
    const QImage screen = list.viewport()->grab().toImage();
    const QImage page = PrintedRows(list, item, 1280);
    // The page scales the columns 60, 60 and 200 to 240, 240 and 800.
    for (int each = 0; each < item; ++each) {
        const auto& c = cases[size_t(each)];
        SCOPED_TRACE("case " + std::to_string(each));
        EXPECT_EQ(list.IsHeadingRow(each), c.heading);
        const QRect row = list.GetSubItemRect(each, 0, LVIR_BOUNDS);
        // On screen the first two columns cover pixels 0 to 59 and 60 to 119. Both later columns
        // are checked, so the caption must cross the second and reach into the third.
        EXPECT_EQ(RedIn(screen, QRect(QPoint(60, row.top()), QPoint(119, row.bottom()))), c.heading);
        EXPECT_EQ(RedIn(screen, QRect(QPoint(120, row.top()), row.bottomRight())), c.heading);
        const int top = each * kPrintedRow;
        EXPECT_EQ(RedIn(page, QRect(240, top, 240, kPrintedRow)), c.heading);
        EXPECT_EQ(RedIn(page, QRect(480, top, 800, kPrintedRow)), c.heading);
        // A blank caption draws nothing, so only the other cases must show red in their own cell.
        if (c.first != " ") {
            EXPECT_TRUE(RedIn(screen, QRect(QPoint(0, row.top()), QPoint(59, row.bottom()))));
            EXPECT_TRUE(RedIn(page, QRect(0, top, 240, kPrintedRow)));
        }
    }
}

// A status after its caption, as a page without rows shows it in a list of many columns: the
// status runs on across the blank columns after it, on screen and on a page, and stays in its
// cell when a later cell holds text or the status is not left-aligned.
TEST(ListCtrlExTest, AStatusRunsOnAcrossTheBlankColumnsAfterIt)
{
    // The expected number is the column whose text runs on: 1 for the status itself, 2 when "x"
    // follows and is then the last text in the row, and -1 when the last text is right-aligned.
    const struct
    {
        std::string third;
        unsigned format;
        int runOn;
    } cases[] = {
        {"", kCellFormat, 1},
        {"  ", kCellFormat, 1},
        {"x", kCellFormat, 2},
        {"", kCellFormat | DT_RIGHT, -1},
    };
    CListCtrlEx list;
    list.resize(500, 300);
    list.show();
    list.InsertColumn(0, "Session Name", LVCFMT_LEFT, 60);
    list.InsertColumn(1, "User Name", LVCFMT_LEFT, 60);
    list.InsertColumn(2, "Session Id", LVCFMT_LEFT, 60);
    list.InsertColumn(3, "State", LVCFMT_LEFT, 200);
    int item = 0;
    for (const auto& c : cases) {
        list.InsertItem(item, "");
        list.SetItem(item, 0, LVIF_TEXT, "Status", -1);
        list.SetItem(item, 1, LVIF_TEXT, "No login information supplied", -1);
        // The fourth column is never given a text, so it is blank in each case.
        list.SetItem(item, 2, LVIF_TEXT, c.third, -1);
        list.SetCellFormat(item, 1, c.format, ~0u);
        list.SetCellColors(item, 1, CLR_WINDOWTEXT, RGB(255, 0, 0));
        ++item;
    }
    const QImage screen = list.viewport()->grab().toImage();
    const QImage page = PrintedRows(list, item, 1520);
    // The page scales the columns 60, 60, 60 and 200 to 240, 240, 240 and 800.
    for (int each = 0; each < item; ++each) {
        const auto& c = cases[size_t(each)];
        SCOPED_TRACE("case " + std::to_string(each));
        EXPECT_EQ(list.RunOnColumn(each), c.runOn);
        const QRect row = list.GetSubItemRect(each, 0, LVIR_BOUNDS);
        // In the third case a column does run on, but it is the "x" in column 2, so the red status
        // must still stay in its own cell.
        const bool runsOn = c.runOn == 1;
        EXPECT_TRUE(RedIn(screen, QRect(QPoint(60, row.top()), QPoint(119, row.bottom()))));
        EXPECT_EQ(RedIn(screen, QRect(QPoint(120, row.top()), row.bottomRight())), runsOn);
        // Starts at 480, after the two scaled columns of 240, and covers the last two, 240 + 800 =
        // 1040.
        EXPECT_EQ(RedIn(page, QRect(480, each * kPrintedRow, 1040, kPrintedRow)), runsOn);
    }
}

// The first two arguments are rows and the third is the list that holds the texts. The second
// row's text is compared with the first's, which sorts in descending order.
int ByFirstText(intptr_t first, intptr_t second, intptr_t param)
{
    const auto* list = reinterpret_cast<const CListCtrlEx*>(param);
    const int a = reinterpret_cast<const CListCtrlExRow*>(first)->GetItemIndex();
    const int b = reinterpret_cast<const CListCtrlExRow*>(second)->GetItemIndex();
    return list->GetItemText(b, 0).compare(list->GetItemText(a, 0));
}

TEST(ListCtrlExTest, AListWithBoldRightAlignedAndColouredCellsEqualsItsGoldenDump)
{
    CListCtrlEx list;
    Fill(list);
    list.InsertItem(2, "");
    // The text must appear in the dump with its tags, as plain characters.
    list.SetItem(2, 0, LVIF_TEXT | LVIF_IMAGE, "<b>not rich</b>", 1);
    list.SetCellBold(0, 0, true);
    list.SetCellFormat(1, 0, DT_RIGHT, DT_RIGHT);
    list.SetRowColors(1, CLR_WINDOW, RGB(255, 255, 0));
    list.SetCellColors(0, 2, CLR_WINDOWTEXT, RGB(200, 0, 0));
    // Selected before sorting, while "r1c0" is at index 1. Descending order puts it at index 0,
    // ahead of "r0c0" and the text starting with "<", and the selection must move along.
    list.SetItemSelected(1, true);
    // Sorting compares the rows; the selection goes with its item.
    list.SortItems(ByFirstText, reinterpret_cast<intptr_t>(&list));
    ExpectGolden("controls", "ExtendedList.txt", DumpList(list));
}

}  // namespace
