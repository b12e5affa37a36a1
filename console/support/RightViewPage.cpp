/*
 * Base behaviour of the right-pane pages: tabs, columns, sorting, filling the list and printing.
 * SelectTab leaves the old tab and enters the new one, which sets up columns and refreshes;
 * choosing the current tab only refreshes. Rows are gathered in the list given to SetControls, and
 * ShowItems copies them into the main list and sorts them again if a sort is active. SetControls
 * must come before any row is added, because the row methods use that list unchecked.
 */
#include "RightViewPage.h"

#include "EventLogListCtrlEx.h"
#include "ListCtrlEx.h"
#include "LocalTimeFormat.h"
#include "Server.h"
#include "QtColors.h"

#include <QFont>
#include <QFontMetrics>
#include <QLocale>
#include <QPainter>
#include <QDateTime>
#include <QPaintDevice>
#include <QSignalBlocker>
#include <QTabBar>

#include <algorithm>
#include <cctype>
#include <ctime>
#include <sstream>
#include <utility>
#include <vector>

namespace {

// Reads an optional sign and the digits after it and stops at the first other character: "12 MB"
// gives 12, "-5%" gives -5, and a text with no leading digit gives 0.
int64_t LeadingNumber(const std::string& text)
{
    size_t i = 0;
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
    // Saturates instead of wrapping, so that huge texts still sort by size.
    constexpr uint64_t limit = uint64_t(INT64_MAX) + 1;
    uint64_t value = 0;
    // The test against limit / 10 keeps the multiplication in range: the largest value let
    // through, 922337203685477580, gives at most 9223372036854775809 with its digit, which fits 64
    // unsigned bits and is cut to the limit. Once at the limit, the value stays there.
    for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i)
        value = value > limit / 10 ? limit : std::min(limit, value * 10 + uint64_t(text[i] - '0'));
    // A magnitude of 2^63 has no positive int64_t form, so it is mapped to INT64_MIN directly
    // instead of being negated.
    if (negative) return value >= limit ? INT64_MIN : -int64_t(value);
    return value >= limit ? INT64_MAX : int64_t(value);
}

// Compares rather than subtracts, because the difference of two distant 64-bit numbers can
// overflow.
template <typename T> int Sign(T a, T b) { return a < b ? -1 : (b < a ? 1 : 0); }

std::string LocalTimeText() { return FormatLocalTime("%c", std::time(nullptr)); }

// Widens the caption column to its longest caption, up to half the list; never narrows it, so a
// width the user chose stays.
void FitCaptionColumn(CListCtrlEx& list, const PropLVItemList& rows)
{
    QFont boldFont = list.font();
    boldFont.setBold(true);
    const QFontMetrics plain(list.font());
    const QFontMetrics bold(boldFont);
    int widest = 0;
    for (const PropLVItem& row : rows)
        widest = std::max(widest, (row.bold ? bold : plain).horizontalAdvance(QString::fromStdString(row.caption)));
    // The row image and the margins beside it and the text.
    constexpr int kImageWidth = 20;
    // With a widest caption of 100, a margin of 4 and a viewport of 240, the text needs 136 but
    // the column gets 120, leaving half for the values.
    const int wanted = std::min(widest + kImageWidth + 4 * list.GetTextMargin(), list.viewport()->width() / 2);
    if (wanted > list.GetColumnWidth(0)) list.SetColumnWidth(0, wanted);
}

// A failure text in rows broken between words, each short enough for the value column of a page
// at the console's default size, where one row would be cut.
std::vector<std::string> WordRows(const std::string& text)
{
    constexpr size_t kRowLength = 56;
    std::vector<std::string> rows;
    std::string row;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        // The added 1 is the space between words. A row of 50 characters takes a word of 5, making
        // 56, while a word of 6 starts a new row. A single word longer than the limit gets a row
        // of its own, uncut.
        if (!row.empty() && row.size() + 1 + word.size() > kRowLength) rows.push_back(std::exchange(row, {}));
        row += (row.empty() ? "" : " ") + word;
    }
    // An empty text still gives one empty row, so the result is never empty.
    if (!row.empty() || rows.empty()) rows.push_back(row);
    return rows;
}

// The console's point font, sized for the printer rather than the screen.
QFont DeviceFont(const std::string& face, int tenths, QPaintDevice* device) { return QFont(PointFont(face, tenths), device); }

}  // namespace

// Replaces the first "%s" only and inserts the name as plain text, so a percent sign in the name
// has no effect. A format without "%s" comes back unchanged.
std::string RightViewPage::WithName(const std::string& format, const std::string& name)
{
    const size_t at = format.find("%s");
    return at == std::string::npos ? format : format.substr(0, at) + name + format.substr(at + 2);
}

// Remembers the bar for SelectTab and empties it. The result tells whether tabs were there before,
// from which the caller works out whether the number of tab rows changes.
int RightViewPage::SetupTabs(QTabBar& tabs, const TREEITEMDATA*)
{
    m_tabs = &tabs;
    const int rows = tabs.count() > 0 ? 1 : 0;
    // Removing the current tab makes the bar select another and signal it, which would look like a
    // choice by the user.
    const QSignalBlocker quiet(tabs);
    while (tabs.count() > 0) tabs.removeTab(0);
    return rows;
}

int RightViewPage::SetupColumns(int, CServer*, const TREEITEMDATA*)
{
    ClearColumns();
    return 0;
}

void RightViewPage::AddHeaderRow(const std::string& caption, const std::string& value, int image)
{
    m_rows->AppendHeaderRow(caption, value, image);
}

void RightViewPage::AddBoldRow(const std::string& caption, const std::string& value, int image)
{
    m_rows->AppendBoldRow(caption, value, image);
}

void RightViewPage::AddRow(const std::string& caption, const std::string& value, int image)
{
    m_rows->AppendRow(caption, value, image);
}

void RightViewPage::AddRows(const PropLVItemList& other) { m_rows->insert(m_rows->end(), other.begin(), other.end()); }

void RightViewPage::SelectTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    // A negative tab means the page is being left: the current tab is closed down, but its number
    // is kept.
    if (tab < 0) {
        LeaveTab(m_currentTab, server, item);
        return;
    }
    if (m_tabs && m_tabs->currentIndex() != tab) {
        // The bar only follows a choice already made here, so its change signal is held back to
        // avoid a second selection.
        const QSignalBlocker quiet(m_tabs);
        m_tabs->setCurrentIndex(tab);
    }
    if (tab == m_currentTab) {
        RefreshTab(tab, server, item);
        return;
    }
    LeaveTab(m_currentTab, server, item);
    EnterTab(tab, server, item);
}

void RightViewPage::AddListRows(const std::vector<std::string>& strings, const std::string& caption, int image)
{
    m_rows->AppendListRows(strings, caption, image);
}

void RightViewPage::AddTableListRows(const std::vector<int64_t>& ids, const CDataTable& table,
                                     const std::string& keyColumn, const std::string& resultColumn,
                                     const std::string& caption, int image)
{
    m_rows->AppendTableListRows(ids, table, keyColumn, resultColumn, caption, image);
}

void RightViewPage::AddMappedListRows(const std::vector<std::string>& strings, const CDataTable& table,
                                      const std::string& keyColumn, const std::string& resultColumn,
                                      const std::string& caption, int image)
{
    m_rows->AppendMappedListRows(strings, table, keyColumn, resultColumn, caption, image);
}

void RightViewPage::OnColumnClick(int column)
{
    // Steps through 0, 1, -1 and back to 0: (0 + 2) % 3 - 1 = 1, (1 + 2) % 3 - 1 = -1, (-1 + 2) %
    // 3 - 1 = 0. The compare functions multiply their result by this value, so 1 is ascending and
    // -1 descending.
    m_sortDirection = (m_sortDirection + 2) % 3 - 1;
    m_sortColumn = column;
    // Tabs and columns without a registered compare function stop here, before the sort function
    // is replaced.
    if (m_currentTab < 0 || m_currentTab >= int(m_compareFunctions.size())) return;
    const ColumnCompareFunctionList& functions = m_compareFunctions[size_t(m_currentTab)];
    if (column < 0 || column >= int(functions.size())) return;
    SetSortFunction(functions[size_t(column)]);
    // Unsorted keeps the rows where they stand.
    if (m_sortFunction && m_sortDirection != 0) SortMainList();
}

// Takes the texts of the sort column first, keyed by item data, which is how CellText finds them
// during the sort. The page itself travels as the sort parameter, so the static compare functions
// can reach the texts and the direction.
void RightViewPage::SortMainList()
{
    if (!m_mainList) return;
    // The rows move while the list sorts: the compare functions read the texts taken before.
    for (int item = 0; item < m_mainList->GetItemCount(); ++item)
        m_sortTexts[m_mainList->GetItemData(item)] = m_mainList->GetItemText(item, m_sortColumn);
    m_mainList->SortItems(m_sortFunction, reinterpret_cast<intptr_t>(this));
    // The copies are good for one sort only, as the cells may change before the next.
    m_sortTexts.clear();
}

void RightViewPage::EnterTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    // Set before the virtual steps below, so that SetupColumns and RefreshTab already see the new
    // tab, as RestoreColumnWidths does through it.
    m_currentTab = tab;
    m_sortDirection = 0;
    SetupColumns(tab, server, item);
    // Each tab starts unsorted; a function left from the previous tab would belong to other
    // columns.
    SetSortFunction(nullptr);
    RefreshTab(tab, server, item);
    m_server = server;
}

void RightViewPage::SetControls(PropLVItemList* rows, CListCtrlEx* mainList, CEventLogListCtrlEx* eventLog)
{
    m_rows = rows;
    m_mainList = mainList;
    m_eventLogList = eventLog;
}

// A null list hides both standard lists. A list that is neither of them is only remembered as
// current, and the visibility of the two stays as it was.
void RightViewPage::ShowList(CListCtrl* list)
{
    m_currentList = list;
    if (list && list != m_mainList && list != static_cast<CListCtrl*>(m_eventLogList)) return;
    if (m_mainList) m_mainList->setVisible(list && list == m_mainList);
    if (m_eventLogList) m_eventLogList->setVisible(list && list == static_cast<CListCtrl*>(m_eventLogList));
}

void RightViewPage::ClearColumns()
{
    for (CListCtrl* list : {static_cast<CListCtrl*>(m_mainList), static_cast<CListCtrl*>(m_eventLogList)})
        if (list)
            for (int count = list->GetColumnCount(); count > 0; --count) list->DeleteColumn(0);
}

void RightViewPage::SetSortFunction(PFNLVCOMPARE function)
{
    m_sortFunction = function;
}

void RightViewPage::ReSort()
{
    if (m_sortFunction && m_sortDirection != 0) SortMainList();
}

// Reuses the rows already present instead of emptying the list. Surplus rows go from the end so
// that the remaining indexes hold: from 10 rows to 7 it deletes 9, 8 and 7. Kept rows are reset,
// or they would carry over the look of their earlier content.
void RightViewPage::SetRowCount(int count)
{
    if (!m_mainList) return;
    const int present = m_mainList->GetItemCount();
    if (present > count) {
        for (int item = present - 1; item >= count; --item) m_mainList->DeleteItem(item);
        for (int item = 0; item < count; ++item) m_mainList->ResetCells(item, -1);
        return;
    }
    for (int item = present; item < count; ++item) m_mainList->InsertItem(item, "");
    for (int item = 0; item < present; ++item) m_mainList->ResetCells(item, -1);
}

// Writes the rows in their gathered order over whatever the list held, which undoes an earlier
// sort; ReSort therefore has to follow the loop. The column fit comes last and may widen the first
// column.
void RightViewPage::ShowItems()
{
    if (!m_mainList || !m_rows) return;
    SetRowCount(int(m_rows->size()));
    int item = 0;
    for (const PropLVItem& row : *m_rows) {
        m_mainList->SetItem(item, 0, LVIF_TEXT | LVIF_IMAGE, row.caption, row.image);
        m_mainList->SetItem(item, 1, LVIF_TEXT, row.value, 0);
        if (row.bold) m_mainList->SetCellBold(item, -1, true);
        m_mainList->SetCellFormat(item, -1, unsigned(row.format), ~0u);
        if (row.color1 != kColorNotSet) m_mainList->SetCellColors(item, -1, CLR_WINDOWTEXT, COLORREF(row.color1));
        if (row.color2 != kColorNotSet) m_mainList->SetCellColors(item, -1, CLR_WINDOW, COLORREF(row.color2));
        ++item;
    }
    ReSort();
    FitCaptionColumn(*m_mainList, *m_rows);
}

// The tab is given by the order of the calls: the first call describes tab 0, the next tab 1. Both
// lists grow together, so one index serves widths and compare functions.
void RightViewPage::AddTabColumns(const ColumnWidthList& widths, const ColumnCompareFunctionList& compare)
{
    m_columnWidths.push_back(widths);
    m_compareFunctions.push_back(compare);
}

// Keeps the widths of the list on show under the given tab, replacing those registered for it.
// Lists other than the two standard ones and tabs without registered columns are passed over.
void RightViewPage::SaveColumnWidths(int tab)
{
    if (!m_currentList || (m_currentList != m_mainList && m_currentList != static_cast<CListCtrl*>(m_eventLogList))) return;
    if (tab < 0 || tab >= int(m_columnWidths.size())) return;
    ColumnWidthList widths;
    for (int column = 0; column < m_currentList->GetColumnCount(); ++column)
        widths.push_back(unsigned(m_currentList->GetColumnWidth(column)));
    m_columnWidths[size_t(tab)] = widths;
}

void RightViewPage::RestoreColumnWidths()
{
    if (!m_currentList || (m_currentList != m_mainList && m_currentList != static_cast<CListCtrl*>(m_eventLogList))) return;
    if (m_currentTab < 0 || m_currentTab >= int(m_columnWidths.size())) return;
    const ColumnWidthList& widths = m_columnWidths[size_t(m_currentTab)];
    // The list may have fewer or more columns than were saved; only those present on both sides
    // are set.
    const int count = std::min(int(widths.size()), m_currentList->GetColumnCount());
    for (int column = 0; column < count; ++column) m_currentList->SetColumnWidth(column, int(widths[size_t(column)]));
}

// Measures with the printer's fonts, so the result holds for this device only. OnBeginPrinting and
// OnPrint both use it and so agree on the rows per page.
CPrintLayout RightViewPage::ComputePrintLayout(QPainter& painter) const
{
    QPaintDevice* device = painter.device();
    const QFontMetrics header(DeviceFont(m_printHeaderFace, m_printHeaderSize, device), device);
    const QFontMetrics body(DeviceFont(m_printBodyFace, m_printBodySize, device), device);
    const int width = device->width();
    const int height = device->height();
    CPrintLayout layout;
    layout.dateHeight = body.boundingRect(ToQ(LocalTimeText())).height();
    layout.titleHeight = header.boundingRect(ToQ(m_title.empty() ? std::string(" ") : m_title)).height();
    // Two title heights are reserved, one for the title and one as space below it; OnPrint starts
    // its rows at this same height.
    const int headerHeight = layout.dateHeight + 2 * layout.titleHeight;
    const int footerTop = height - body.boundingRect("Page 1").height();
    layout.header = QRect(0, 0, width, headerHeight);
    layout.body = QRect(QPoint(0, headerHeight + 1), QPoint(width, footerTop - 1));
    layout.footer = QRect(QPoint(0, footerTop), QPoint(width, height));
    layout.rowHeight = std::max(1, int(body.height() * 1.2));
    // A small page or a large font still prints one row a page.
    layout.rowsPerPage = std::max(1, (footerTop - headerHeight - 2) / layout.rowHeight);
    return layout;
}

void RightViewPage::OnBeginPrinting(QPainter& painter, CPrintInfo& info)
{
    if (!m_currentList) return;
    const int rows = m_currentList->GetItemCount();
    const int perPage = ComputePrintLayout(painter).rowsPerPage;
    // Rounds up so that a partly filled last page counts: 91 rows at 45 a page give (91 + 44) / 45
    // = 3. An empty list gives 0 pages.
    info.maxPage = (rows + perPage - 1) / perPage;
}

int RightViewPage::OnPrint(QPainter& painter, CPrintInfo& info)
{
    if (!m_currentList) return 0;
    const CPrintLayout layout = ComputePrintLayout(painter);
    QPaintDevice* device = painter.device();
    const QFont bodyFont = DeviceFont(m_printBodyFace, m_printBodySize, device);
    const int width = device->width();
    painter.save();
    painter.setFont(bodyFont);
    painter.drawText(QRect(0, 0, width, layout.dateHeight), Qt::AlignRight | Qt::AlignVCenter, ToQ(LocalTimeText()));
    painter.drawText(layout.footer, Qt::AlignRight | Qt::AlignBottom | Qt::TextSingleLine,
                     QString("Page %1").arg(info.currentPage));
    painter.setFont(DeviceFont(m_printHeaderFace, m_printHeaderSize, device));
    painter.drawText(QRect(0, layout.dateHeight, width, layout.titleHeight), Qt::AlignCenter, ToQ(m_title));
    painter.setFont(bodyFont);
    const int rows = m_currentList->GetItemCount();
    // Pages count from 1, so at 45 rows a page, page 2 starts with item 45. The last page ends at
    // the row count.
    const int first = (info.currentPage - 1) * layout.rowsPerPage;
    const int last = std::min(first + layout.rowsPerPage, rows);
    int top = layout.dateHeight + 2 * layout.titleHeight;
    int totalWidth = 0;
    for (int column = 0; column < m_currentList->GetColumnCount(); ++column) totalWidth += m_currentList->GetColumnWidth(column);
    for (int item = first; item < last; ++item, top += layout.rowHeight) {
        const QRect rowRect(0, top, width, layout.rowHeight);
        // The main list paints its own row into the given rectangle; for the event log the cell
        // texts are fetched and drawn here.
        if (m_currentList == m_mainList) {
            m_mainList->DrawItem({&painter, item, rowRect, true});
            continue;
        }
        int left = 0;
        for (int column = 0; column < m_currentList->GetColumnCount() && totalWidth > 0; ++column) {
            // Spreads the columns over the page in their screen proportions: a column of 200 out
            // of 800 gets 1000 on a page 4000 wide. The loop condition rules out a division by
            // zero when all columns have no width.
            const int cell = m_currentList->GetColumnWidth(column) * width / totalWidth;
            painter.drawText(QRect(left, top, cell, layout.rowHeight), 0,
                             ToQ(static_cast<CEventLogListCtrlEx*>(m_currentList)->GetDispInfo(item, column, LVIF_TEXT).text));
            left += cell;
        }
    }
    painter.restore();
    return 0;
}

// Replaces the gathered rows with the server's failure; the list itself changes only when
// ShowItems runs.
void RightViewPage::ShowServerError(CServer& server)
{
    m_rows->clear();
    // A server with no failure yet (its logon dialog still open, say) says what it is, not a blank.
    const std::vector<std::string> rows = WordRows(server.LastErrorText.empty() ? "Not connected" : server.LastErrorText);
    // Only the first row carries the caption, so the following ones read as its continuation.
    for (size_t row = 0; row < rows.size(); ++row) m_rows->AppendRow(row == 0 ? "Error" : "", rows[row], 0);
    // The code is written in hexadecimal without a prefix, so 255 appears as "ff"; 0 adds no row.
    if (server.LastError != 0) m_rows->AppendRow("Error Result Code", QString::number(server.LastError, 16).toStdString(), 0);
}

std::string RightViewPage::CellText(intptr_t row) const
{
    const auto it = m_sortTexts.find(row);
    return it == m_sortTexts.end() ? std::string() : it->second;
}

// Ignores case by lowering copies of both texts byte by byte; the stored texts stay as they are.
int RightViewPage::CompareText(intptr_t first, intptr_t second, intptr_t param)
{
    const auto* page = reinterpret_cast<const RightViewPage*>(param);
    auto lower = [](std::string text) {
        for (char& c : text) c = char(std::tolower(static_cast<unsigned char>(c)));
        return text;
    };
    return lower(page->CellText(first)).compare(lower(page->CellText(second))) * page->m_sortDirection;
}

// Compares by leading number, so "9 MB" comes before "10 MB", which a text comparison would
// reverse.
int RightViewPage::CompareNumber(intptr_t first, intptr_t second, intptr_t param)
{
    const auto* page = reinterpret_cast<const RightViewPage*>(param);
    return Sign(LeadingNumber(page->CellText(first)), LeadingNumber(page->CellText(second))) * page->m_sortDirection;
}

int RightViewPage::CompareDate(intptr_t first, intptr_t second, intptr_t param)
{
    const auto* page = reinterpret_cast<const RightViewPage*>(param);
    auto parse = [](const std::string& text) -> qint64 {
        const QLocale locale;
        // The short form of the default locale is tried before the long one, and the first that
        // parses decides.
        for (auto format : {QLocale::ShortFormat, QLocale::LongFormat}) {
            const QDateTime time = locale.toDateTime(ToQ(text), format);
            if (time.isValid()) return time.toSecsSinceEpoch();
        }
        // A text that is no date counts as earliest, so such rows come first in ascending order
        // and last in descending order.
        return INT64_MIN;
    };
    return Sign(parse(page->CellText(first)), parse(page->CellText(second))) * page->m_sortDirection;
}
