/*
 * Exercises a view page's rows, sorting, printing and event log in process, with scripted
 * transport answers standing in for a server. The page tests hand a RightViewPage its controls,
 * add rows, and read the result back from the main list or from the shared row collection. The
 * event log tests connect a CServer over the scripted transport, open tab 4, and check both the
 * SQL held by the event log list and the item count it takes from the answers. An answer has to be
 * queued before the call that makes the page query.
 */
#include "EventLogListCtrlEx.h"
#include "EventLogTestPage.h"
#include "ListCtrlEx.h"
#include "ListDump.h"
#include "GoldenDump.h"
#include "ManualClock.h"
#include "RightViewPage.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"
#include "TransportCall.h"
#include "TreeItemData.h"

#include <QImage>
#include <QPainter>
#include <QTabBar>

#include <gtest/gtest.h>

namespace {

// A page on the host's controls as the host hands them over.
struct PageOnLists
{
    explicit PageOnLists(RightViewPage& page) : page(page)
    {
        page.SetControls(&rows, &main, &eventLog);
        page.ShowList(&main);
        main.InsertColumn(0, "Property", LVCFMT_LEFT, 120);
        main.InsertColumn(1, "Value", LVCFMT_LEFT, 200);
    }
    std::vector<std::string> Column(int column) const
    {
        std::vector<std::string> texts;
        for (int item = 0; item < main.GetItemCount(); ++item) texts.push_back(main.GetItemText(item, column));
        return texts;
    }

    // The page is only referenced and has to exist first. It in turn is given the addresses of the
    // three controls below, so copying or moving this struct would leave the page working on the
    // old ones.
    RightViewPage& page;
    PropLVItemList rows;
    CListCtrlEx main;
    CEventLogListCtrlEx eventLog;
};

TEST(PropLVItemList, ListsGiveNoneWhenEmptyAndGroupRowsOnlyWhatTheGroupSets)
{
    PropLVItemList rows;
    // An empty list still produces one row, valued None, with the caption and image. Two entries
    // produce two rows, and only the first carries the caption and image 3, so the total is 1 + 2
    // = 3.
    rows.AppendListRows({}, "Modules", 2);
    rows.AppendListRows({"a", "b"}, "Servers", 3);
    ASSERT_EQ(rows.size(), 3u);
    auto row = rows.begin();
    EXPECT_EQ(row->caption + "|" + row->value + "|" + std::to_string(row->image), "Modules|None|2");
    ++row;
    EXPECT_EQ(row->caption + "|" + row->value + "|" + std::to_string(row->image), "Servers|a|3");
    ++row;
    EXPECT_EQ(row->caption + "|" + row->value + "|" + std::to_string(row->image), "|b|0");

    CDataTable resolved;
    // The second argument is the column's type and has to fit the setter used below: 1 goes with
    // SetString, 3 with SetInt64 and 2 with SetInt.
    resolved.AddColumn("Attribute", 1);
    resolved.AddColumn("GroupValue", 1);
    resolved.AddColumn("ValueFromGroup", 3);
    resolved.AddColumn("UseGroupValue", 2);
    const std::tuple<const char*, int64_t, int> attributes[] = {{"Own", 0, 0}, {"Inherited", 12, 0}, {"Imposed", 0, 1}};
    for (const auto& [name, from, use] : attributes) {
        const int64_t r = resolved.AddRows(1);
        resolved.SetString(r, "Attribute", name);
        resolved.SetString(r, "GroupValue", std::string("v-") + name);
        resolved.SetInt64(r, "ValueFromGroup", from);
        resolved.SetInt(r, "UseGroupValue", use);
    }
    // Group: only what it inherits or imposes; terminal: everything, marked when inherited.
    const std::tuple<bool, const char*, bool, int> cases[] = {
        {true, "Own", false, 0},       {true, "Inherited", true, 1},  {true, "Imposed", true, 0},
        {false, "Own", true, 0},       {false, "Inherited", true, 1}, {false, "Missing", false, 0}};
    // With groupOnly, Own has 0 in both fields and adds no row, while Inherited (from 12) and
    // Imposed (flag 1) each add one. Without it, Own is shown as well. Image 1 depends on a
    // nonzero ValueFromGroup alone, so Imposed keeps image 0. An attribute that is not in the
    // table adds nothing.
    for (const auto& [groupOnly, attribute, shown, image] : cases) {
        PropLVItemList list;
        list.AppendGroupValueRow("Caption", attribute, resolved, groupOnly);
        // This has to be fatal: front() on an empty list below would be undefined behaviour.
        ASSERT_EQ(list.size(), shown ? 1u : 0u) << attribute << " group " << groupOnly;
        if (shown) {
            EXPECT_EQ(list.front().image, image) << attribute;
        }
    }
}

TEST(RightViewPage, SetRowCountKeepsRowsAndClearsThem)
{
    RightViewPage page;
    PageOnLists host(page);
    // The first pair shrinks the list and the second grows it. Items 0 to 2 exist before and after
    // both changes, so any text or bold left behind would show on them.
    for (const auto& [from, to] : {std::pair{5, 3}, std::pair{3, 5}}) {
        page.SetRowCount(from);
        for (int item = 0; item < from; ++item) {
            host.main.SetItem(item, 0, LVIF_TEXT, "row " + std::to_string(item), 0);
            host.main.SetCellBold(item, -1, true);
        }
        page.SetRowCount(to);
        ASSERT_EQ(host.main.GetItemCount(), to);
        for (int item = 0; item < to; ++item) {
            EXPECT_EQ(host.main.GetItemText(item, 0), "") << from << " to " << to << " item " << item;
            EXPECT_FALSE(host.main.GetCell(item, 0)->bold);
        }
    }
}

TEST(RightViewPage, HeaderBoldAndPlainRowsShowAsTheGoldenList)
{
    RightViewPage page;
    PageOnLists host(page);
    page.AddHeaderRow("General", "", 0);
    page.AddBoldRow("Name", "Press 1", 0);
    page.AddRow("Model", "VX-20", 1);
    page.ShowItems();
    // The dump reads the control and not the row collection, so it has to come after ShowItems.
    ExpectGolden("views", "rows-header-bold-plain", DumpList(host.main));
}

TEST(RightViewPage, ClicksSortAscendingDescendingThenLeaveTheOrder)
{
    RightViewPage page;
    PageOnLists host(page);
    page.AddTabColumns({120, 200}, {RightViewPage::CompareText, RightViewPage::CompareNumber});
    // The values sit at the 64-bit edge on purpose. As doubles, ...806 and ...807 both round to
    // 2^63 and could not be told apart, and the value of row a does not fit into 64 bits at all,
    // yet has to sort after the maximum in row b.
    page.AddRow("b", "9223372036854775807", 0);
    page.AddRow("C", "-9223372036854775808", 0);
    page.AddRow("a", "99999999999999999999", 0);
    page.AddRow("d", "9223372036854775806", 0);
    page.ShowItems();
    page.OnColumnClick(0);
    // Text is compared without regard to case: by byte value, C (67) would come before a (97).
    EXPECT_EQ(host.Column(0), (std::vector<std::string>{"a", "b", "C", "d"}));
    page.OnColumnClick(0);
    EXPECT_EQ(host.Column(0), (std::vector<std::string>{"d", "C", "b", "a"}));
    page.OnColumnClick(0);
    // The third click sets the direction to 0 but does not bring back the insertion order b, C, a,
    // d. The rows stay as the descending sort left them.
    EXPECT_EQ(page.GetSortDirection(), 0);
    EXPECT_EQ(host.Column(0), (std::vector<std::string>{"d", "C", "b", "a"}));
    // Numbers near the 64-bit limits keep their order; the direction goes on from where it stood.
    page.OnColumnClick(1);
    EXPECT_EQ(host.Column(0), (std::vector<std::string>{"C", "d", "b", "a"}));
}

TEST(RightViewPage, ServerErrorRowsAndPrintingAnEmptyList)
{
    CScriptedPrompts prompts;
    CServer server("alpha", false);
    RightViewPage page;
    PageOnLists host(page);
    server.LastErrorText = "no such table";
    // Each call replaces the rows of the one before, so the counts below go 1, 2, 1 and do not add
    // up. A nonzero LastError appends a row with the code in hex.
    page.ShowServerError(server);
    EXPECT_EQ(host.rows.size(), 1u);
    server.LastError = 0x80004005;
    page.ShowServerError(server);
    ASSERT_EQ(host.rows.size(), 2u);
    EXPECT_EQ(host.rows.back().value, "80004005");

    // No failure yet (the logon dialog still open): no blank row.
    server.LastError = 0;
    server.LastErrorText.clear();
    page.ShowServerError(server);
    ASSERT_EQ(host.rows.size(), 1u);
    EXPECT_EQ(host.rows.front().value, "Not connected");
    // A long text goes on in rows below, broken between words, none cut at the default size.
    server.LastErrorText = "Unable to connect to Brevane server 'plant-floor-7.example': failed to connect to all "
                           "addresses; last error: UNAVAILABLE: ipv4:127.0.0.1:2032: Connection refused";
    page.ShowServerError(server);
    ASSERT_GT(host.rows.size(), 2u);
    std::string joined;
    for (const auto& row : host.rows) {
        // Comparing addresses singles out the first row, the only one that may carry the caption;
        // continuation rows leave it empty.
        EXPECT_EQ(row.caption, &row == &host.rows.front() ? "Error" : "");
        EXPECT_LE(row.value.size(), 56u) << row.value;
        joined += (joined.empty() ? "" : " ") + row.value;
    }
    // The rows were joined with one space per break, so equality proves that wrapping replaced
    // exactly one space each time and lost no characters.
    EXPECT_EQ(joined, server.LastErrorText);

    page.SetRowCount(0);
    QImage sheet(600, 800, QImage::Format_RGB32);
    QPainter painter(&sheet);
    CPrintInfo info;
    // A starting value other than 0 makes sure that the 0 expected below was written by
    // OnBeginPrinting.
    info.maxPage = 9;
    page.OnBeginPrinting(painter, info);
    EXPECT_EQ(info.maxPage, 0);
    // A page too small for one row still holds one.
    QImage stamp(40, 20, QImage::Format_RGB32);
    QPainter small(&stamp);
    EXPECT_EQ(page.ComputePrintLayout(small).rowsPerPage, 1);
}

// The count answer of the history database.
std::string Counted(int64_t count, int64_t maxId)
{
    // Builds a one-row table, serializes it and puts the quoted bytes into the results field.
    // Counted(10, 40) thus stands for ten events with 40 as the highest id.
    CDataTable table;
    table.AddColumn("count", 3);
    table.AddColumn("maxid", 3);
    const int64_t row = table.AddRows(1);
    table.SetInt64(row, "count", count);
    table.SetInt64(row, "maxid", maxId);
    std::string bytes;
    table.ToBuffer(bytes);
    return "0x00000000 results=" + QuoteText(bytes) + " retcode=0";
}

// Gives each test a connected server and a page whose event log tab is already filled with 10
// items and has 40 as its highest event id.
class EventLogTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // This is the transport the coming connection will use, so the logon answers have to be in
        // place before Connect.
        CScriptedTransport& t = factory.Next();
        t.Answer("Open", "0");
        t.Answer("Logon", "0");
        t.Answer("Version", "0 version=13");
        t.Answer("Events", "0 cookie=3");
        t.Answer("GetComUserName", "0 username=\"root\"");
        t.Answer("Unadvise", "0", -1);
        t.Answer("RegisterForCallbacks", "0", -1);
        t.Answer("UnregisterForCallbacks", "0", -1);
        ASSERT_EQ(server.Connect("root", "secret"), S_OK);
        // Forgets the calls made while connecting, so that later checks see those of the page.
        t.ClearCalls();
        transport = &t;
        page.SetControls(&rows, &main, &eventLog);
        page.ShowList(&main);
        terminal.SetTerminal("Press 1", 7, false, 3, false, false);
        page.SetupTabs(tabs, &terminal);
        transport->Answer("HistorySqlQuery", Counted(10, 40));
        page.SelectTab(4, &server, &terminal);
        page.FillTab(&server, &terminal);
    }
    std::string Order()
    {
        const std::string sql = eventLog.GetQuery().GetSql();
        // Without an ORDER BY, find returns npos and substr throws std::out_of_range, so such a
        // query cannot pass unnoticed.
        return sql.substr(sql.find("ORDER BY"));
    }

    CManualClock clock;
    CScriptedPrompts prompts;
    // Declared ahead of server, whose initializer takes it, and therefore destroyed after it.
    CScriptedTransportFactory factory;
    CServer server{"alpha", false, factory};
    CScriptedTransport* transport = nullptr;
    CEventLogTestPage page{"terminal", 4};
    PropLVItemList rows;
    CListCtrlEx main;
    CEventLogListCtrlEx eventLog;
    QTabBar tabs;
    TREEITEMDATA terminal;
};

TEST_F(EventLogTabTest, TimeClicksOrderNewestLastThenFirstThenByRow)
{
    EXPECT_EQ(eventLog.GetItemCount(), 10);
    EXPECT_EQ(Order(), "ORDER BY [rowid] desc");
    const char* orders[] = {"ORDER BY timestamptofloat(timestamp) desc", "ORDER BY timestamptofloat(timestamp) asc",
                            "ORDER BY [rowid] desc"};
    for (const char* order : orders) {
        // A new order means a new query, so every click needs its own count answer.
        transport->Answer("HistorySqlQuery", Counted(10, 40));
        page.OnColumnClick(2);
        EXPECT_EQ(Order().substr(0, std::string(order).size()), order);
    }
}

TEST_F(EventLogTabTest, APollInsertsNewEventsOnTopOrRaisesTheCountWhenSorted)
{
    transport->Answer("HistorySqlQuery", Counted(3, 43));
    // With the flag off, FillTab asks only for events past the highest known id, here 40, and adds
    // the answer to the count: 10 + 3 = 13. The highest id then moves on to 43.
    page.SetReloadFlag(false);
    page.FillTab(&server, &terminal);
    EXPECT_EQ(eventLog.GetItemCount(), 13);
    EXPECT_NE(transport->Calls().back().find("[id]>40"), std::string::npos) << ::testing::PrintToString(transport->Calls());
    EXPECT_EQ(page.eventLog.GetHighestEventId(), 43);

    transport->Answer("HistorySqlQuery", Counted(13, 43));
    page.OnColumnClick(0);
    transport->Answer("HistorySqlQuery", Counted(3, 46));
    page.SetReloadFlag(false);
    page.FillTab(&server, &terminal);
    // Sorted by a clicked column, the poll still adds up: 13 + 3 = 16.
    EXPECT_EQ(eventLog.GetItemCount(), 16);

    // A deletion's reload counts again.
    transport->ClearCalls();
    transport->Answer("HistorySqlQuery", Counted(2, 46));
    page.SetReloadFlag(true);
    page.FillTab(&server, &terminal);
    // With the flag on, the answer replaces the count, giving 2 and not 16 + 2, and the query
    // carries no lower id bound.
    EXPECT_EQ(eventLog.GetItemCount(), 2);
    EXPECT_EQ(transport->Calls().back().find("[id]>"), std::string::npos);
}

TEST_F(EventLogTabTest, ADoubleClickOnNoItemShowsNothing)
{
    transport->ClearCalls();
    page.OnDoubleClick(&server, -1, nullptr);
    EXPECT_TRUE(transport->Calls().empty());
}

}  // namespace
