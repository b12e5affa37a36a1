/*
 * Checks which rows a virtual list asks for and how the event-log list turns those requests into
 * history queries. In the event-log tests a scripted reply is set first, then a cache hint, an
 * item request or a repaint makes the list query, and Loads shows the limit and offset it used.
 * Loads also clears the recorded calls, so an expectation covers just what ran since the one
 * before. Row texts are then read back to see that the window sits at the right place.
 */
#include "EventLogListCtrlEx.h"
#include "ScriptedServer.h"
#include "TransportCall.h"

#include <QTest>

#include <gtest/gtest.h>

namespace {

TEST(VirtualListCtrlExTest, CacheWindowsAreRoundedWidenedAndCentredOnTheHint)
{
    // The bounds are inclusive. 2000..2030 rounds out to blocks of 256 as 1792..2048, and 1000
    // rows centred on 1920 are 1420..2419. 300..300 would start below zero and is moved to 0..999.
    // 0..1500 becomes 0..1536, which already exceeds 1000 rows and is not widened.
    const struct
    {
        int first;
        int last;
        bool exact;
        int start;
        int end;
    } cases[] = {
        {0, 30, false, 0, 999},        {0, 20, false, 0, 999},     {2000, 2030, false, 1420, 2419},
        {40, 62, true, 40, 62},        {2000, 2019, true, 2000, 2019},        {0, 1500, false, 0, 1536},  {300, 300, false, 0, 999},
    };
    for (const auto& c : cases) {
        // A new list for each case, because RedrawVisibleItems affects one window only and must
        // not carry over.
        CVirtualListCtrlEx list;
        if (c.exact) list.RedrawVisibleItems();
        int first = c.first;
        int last = c.last;
        int count = 0;
        list.ComputeCacheWindow(first, last, count);
        EXPECT_EQ(first, c.start) << c.first << ".." << c.last;
        EXPECT_EQ(last, c.end) << c.first << ".." << c.last;
        EXPECT_EQ(count, c.end - c.start + 1);
    }
}

TEST(VirtualListCtrlExTest, ItemsComeFromTheCallbackAndFindingFindsNothing)
{
    CVirtualListCtrlEx list;
    list.InsertColumn(0, "Only", LVCFMT_LEFT, 100);
    list.SetItemCount(3);
    EXPECT_EQ(list.GetItemCount(), 3);
    // Without a callback the list supplies a placeholder text and image 0.
    LVITEM item = list.GetDispInfo(1, 0, LVIF_TEXT | LVIF_IMAGE);
    EXPECT_EQ(item.text, "text fill");
    EXPECT_EQ(item.iImage, 0);
    // The base hint only asks for a load before the next item.
    list.OnCacheHint(0, 2);
    EXPECT_TRUE(list.IsLoadPending());
    list.SetGetItemCallback([](CVirtualListCtrlEx&, LVITEM& info) {
        info.text = "item " + std::to_string(info.iItem);
        return int(info.mask);
    });
    EXPECT_EQ(list.GetDispInfo(2, 0, LVIF_TEXT).text, "item 2");
    // Row 2 carries exactly the text searched for, so a search that worked would move the current
    // row there.
    list.setCurrentIndex(list.model()->index(0, 0));
    list.keyboardSearch("item 2");
    EXPECT_EQ(list.currentIndex().row(), 0);
}

// Event-log rows as the history database answers them: id and text.
std::string Rows(int from, int count)
{
    CDataTable table;
    table.AddColumn("id", 1);
    table.AddColumn("Parameter", 1);
    for (int i = 0; i < count; ++i) {
        const int64_t row = table.AddRows(1);
        table.SetStringAt(row, 0, std::to_string(from + i));
        // The first row of an answer holds a tag and two bytes that UTF-8 doesn't allow. The
        // others name their own id, which equals the row number when from is the offset queried,
        // so a text tells where its row landed.
        table.SetStringAt(row, 1, i == 0 ? std::string("<i>\xff\xfe bytes") : "event " + std::to_string(from + i));
    }
    std::string bytes;
    table.ToBuffer(bytes);
    return "0x00000000 results=" + QuoteText(bytes) + " retcode=0";
}

class EventLogTest : public ScriptedServerTest
{
protected:
    void SetUp() override
    {
        list.SetServer(&server);
        CComSqlHistoryQuery& query = list.GetQuery();
        query.SetTable("EventHistory", CConstructSql::StatementSelect);
        query.AddColumn("id");
        query.AddColumn("Parameter");
        query.AddOrderBy("id", "DESC");
        list.InsertColumn(0, "Id", LVCFMT_LEFT, 80);
        list.InsertColumn(1, "Parameter", LVCFMT_LEFT, 200);
        // Enough rows for the windows around row 2000 to fit without being cut at the end.
        list.SetItemCount(3000);
    }
    // The history queries run since the last look, by their limit clause.
    std::vector<std::string> Loads()
    {
        std::vector<std::string> loads;
        for (const auto& call : transport->Calls()) {
            const size_t at = call.find(" Limit ");
            // Keeps the text from " Limit " up to the closing quote. A call without that clause is
            // kept whole, so it still counts in the size of the result.
            loads.push_back(at == std::string::npos ? call : call.substr(at, call.find('"', at) - at));
        }
        transport->ClearCalls();
        return loads;
    }
    void AnswerLoad(int from, int count) { transport->Answer("HistorySqlQuery", Rows(from, count)); }

    CEventLogListCtrlEx list;
};

// The list outlives the server it shows: the user may remove that server while another's page,
// which never fills this list, is shown.
TEST_F(EventLogTest, AHintAfterItsServerWasRemovedTouchesNothing)
{
    auto removed = std::make_unique<CServer>("beta", false);
    list.SetServer(removed.get());
    // Destroys the server while the list is still set to it; the list must have let go of it by
    // the next hint.
    removed.reset();
    list.OnCacheHint(0, 20);
    EXPECT_EQ(list.GetServer(), nullptr);
    EXPECT_TRUE(Loads().empty());
}

TEST_F(EventLogTest, HintsLoadOneWindowEachAndInsertsKeepItInStep)
{
    AnswerLoad(0, 1000);
    list.OnCacheHint(0, 20);
    EXPECT_EQ(Loads(), std::vector<std::string>{" Limit 1000 offset 0 "});
    EXPECT_EQ(transport->Calls().size(), 0u);
    // Row 999 is the last one loaded, so this hint still lies inside the window.
    list.OnCacheHint(100, 999);
    EXPECT_TRUE(Loads().empty());
    EXPECT_EQ(list.GetRowText(5, 1), "event 5");

    AnswerLoad(1420, 1000);
    list.OnCacheHint(2000, 2030);
    EXPECT_EQ(Loads(), std::vector<std::string>{" Limit 1000 offset 1420 "});
    EXPECT_EQ(list.GetCacheStart(), 1420);
    EXPECT_EQ(list.GetRowText(2000, 0), "2000");

    // Above the window: the loaded rows move down one place.
    list.InsertItem(0, "");
    EXPECT_EQ(list.GetItemCount(), 3001);
    EXPECT_EQ(list.GetCacheStart(), 1421);
    // The window is now 1421..2420 and covers the hint, so no query runs.
    list.OnCacheHint(2001, 2031);
    EXPECT_TRUE(Loads().empty());
    EXPECT_EQ(list.GetRowText(2001, 0), "2000");

    // Inside it: the next hint loads.
    list.InsertItem(1500, "");
    // Row 1500 lies inside 1421..2420, so the loaded rows no longer match their places. The hint
    // rounds out to 1792..2048 as before and asks for offset 1420 again.
    AnswerLoad(1420, 1000);
    list.OnCacheHint(2001, 2031);
    EXPECT_EQ(Loads(), std::vector<std::string>{" Limit 1000 offset 1420 "});
}

TEST_F(EventLogTest, AfterRedrawingTheVisibleItemsTheLoadCoversExactlyThem)
{
    // Shown and scrolled before it may load.
    list.SetServer(nullptr);
    // With no server set, showing and scrolling can't use up a load before the test is ready for
    // it.
    list.resize(400, 300);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.scrollTo(list.model()->index(2000, 0), QAbstractItemView::PositionAtTop);
    QCoreApplication::processEvents();
    // How many rows fit depends on font and style, so the visible range is measured instead of
    // assumed.
    const int first = list.indexAt(QPoint(0, 0)).row();
    const int last = list.indexAt(QPoint(0, list.viewport()->height() - 1)).row();
    ASSERT_EQ(first, 2000);
    ASSERT_GT(last, first);
    list.SetServer(&server);

    list.RedrawVisibleItems();
    AnswerLoad(first, last - first + 1);
    // repaint draws at once, so the load has run when it returns.
    list.viewport()->repaint();
    EXPECT_EQ(Loads(), std::vector<std::string>{" Limit " + std::to_string(last - first + 1) + " offset 2000 "});
    EXPECT_EQ(list.GetCacheStart(), first);
    EXPECT_EQ(list.GetCacheEnd(), last);
    EXPECT_EQ(list.GetDispInfo(2001, 1, LVIF_TEXT).text, "event 2001");
    // Once: the next load is a whole window again.
    list.InvalidateCache();
    AnswerLoad(1420, 1000);
    list.viewport()->repaint();
    EXPECT_EQ(Loads(), std::vector<std::string>{" Limit 1000 offset 1420 "});
}

TEST_F(EventLogTest, AShortWindowDrawsEmptyItemsAndRowBytesStayPlainText)
{
    list.SetItemCount(2);
    list.resize(400, 300);
    AnswerLoad(0, 1);
    list.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list));
    list.viewport()->repaint();
    // One query for both paints: the row missing from the answer must not cause another load each
    // time it is drawn.
    EXPECT_EQ(Loads().size(), 1u);
    EXPECT_EQ(list.GetRowText(0, 1), "<i>\xff\xfe bytes");
    // Row 1 is inside the window but not in the answer. A column that doesn't exist and a negative
    // row read as empty too.
    EXPECT_EQ(list.GetDispInfo(1, 1, LVIF_TEXT).text, "");
    EXPECT_EQ(list.GetRowText(0, 7), "");
    EXPECT_EQ(list.GetRowText(-3, 0), "");
    // The stored bytes stay as they came; they are converted from UTF-8 only for the model.
    EXPECT_EQ(list.model()->data(list.model()->index(0, 1)).toString(), QString::fromUtf8("<i>\xff\xfe bytes"));
}

TEST_F(EventLogTest, ALoadTheCallNeverDeliveredIsTriedAgainAtTheNextRequest)
{
    AnswerLoad(0, 1000);
    list.OnCacheHint(0, 20);
    // Called just to forget the first query.
    Loads();
    transport->Answer("HistorySqlQuery", "0x80010005");
    list.OnCacheHint(2000, 2030);
    EXPECT_EQ(Loads().size(), 1u);
    EXPECT_TRUE(server.CallRejected);
    EXPECT_TRUE(list.IsLoadPending());
    // The rows of the old window are gone with it.
    EXPECT_EQ(list.GetRowText(1420, 0), "");

    // The retry hints the stored window, which widens to whole blocks of 256.
    AnswerLoad(1280, 1281);
    // Asking for an item runs the pending load first. The failed window 1420..2419 rounds out to
    // 1280..2560, which is 1281 rows.
    EXPECT_EQ(list.GetDispInfo(2000, 1, LVIF_TEXT).text, "event 2000");
    EXPECT_EQ(Loads(), std::vector<std::string>{" Limit 1281 offset 1280 "});
    EXPECT_FALSE(list.IsLoadPending());
    list.OnCacheHint(2000, 2030);
    EXPECT_TRUE(Loads().empty());

    // An error the server answered itself would only come again.
    list.InvalidateCache();
    transport->Answer("HistorySqlQuery", "0 retcode=1");
    transport->Answer("GetLastErrorMsg", "0 msg=\"no such table: EventHistory\"");
    list.OnCacheHint(0, 20);
    // Two calls: the query, and GetLastErrorMsg for its error text. Neither the same hint nor an
    // item request repeats them afterwards.
    EXPECT_EQ(Loads().size(), 2u);
    list.OnCacheHint(0, 20);
    EXPECT_EQ(list.GetDispInfo(0, 0, LVIF_TEXT).text, "");
    EXPECT_TRUE(Loads().empty());
}

}  // namespace
