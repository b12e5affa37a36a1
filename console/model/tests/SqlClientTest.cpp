/*
 * Checks how a query or table becomes a call on the connection's transport, and how the reply
 * becomes a return code, rows and row marks. A reply has two levels: the HRESULT says whether the
 * call came through, and retcode is the server's own result. Execute and SaveTable return retcode
 * when the call succeeded and -1000 when it failed, with the HRESULT kept in LastResult. The
 * transports are scripted, recording or hand-written, so the exact SQL and flags sent can be
 * compared as text.
 */
#include "ComSqlQuery.h"
#include "DataTable.h"
#include "ManualClock.h"
#include "RecordingTransport.h"
#include "ScriptedTransport.h"

#include <gtest/gtest.h>

namespace {

// Packs the names into a one-column table, serialized and quoted so that it can stand as the
// results= value of a scripted reply.
std::string Stream(const std::vector<std::string>& names)
{
    CDataTable table;
    table.AddColumn("Name", 1);
    for (const auto& name : names) table.SetString(table.AddRows(1), "Name", name);
    std::string bytes;
    table.ToBuffer(bytes);
    return QuoteText(bytes);
}

// A table whose one row is marked added, so a test sees that the marks were cleared.
CDataTable Edited()
{
    CDataTable table;
    table.AddColumn("Old", 1);
    table.SetString(table.AddRows(1), "Old", "x");
    return table;
}

TEST(ComSqlQueryTest, ResultsCodesAndMarksFollowTheCallsOutcome)
{
    const struct
    {
        const char* name;
        const char* reply;  // none: the connection holds no transport
        // The server's retcode if the reply was usable, else -1000. Unreadable rows count as a
        // failed call even though their retcode is 0.
        int rc;
        uint32_t lastResult;
        // Tells what became of the caller's table: 1 is the old row left in place, 2 the rows of
        // the reply, 0 a table emptied by a reply that could not be read.
        int64_t rows;
    } cases[] = {
        {"no transport", nullptr, -1000, 0x800006DF, 1},
        {"rows", "0x00000000 results=ROWS retcode=0", 0, 0, 2},
        {"refused by the access check", "0x00000000 retcode=23", 23, 0, 1},
        {"lost connection", "0x800706be", -1000, 0x800706BE, 1},
        {"server not ready", "0x80000015", -1000, 0x80000015, 1},
        {"unreadable rows", "0x00000000 results=\"\\x07garbage\" retcode=0", -1000, 0x800706BE, 0},
    };
    CManualClock clock;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CComSqlConn connection;
        auto scripted = std::make_shared<CScriptedTransport>();
        if (c.reply) {
            std::string reply = c.reply;
            // ROWS is a placeholder, since the serialized table is only known at run time.
            if (const size_t at = reply.find("ROWS"); at != std::string::npos) reply.replace(at, 4, Stream({"a", "b"}));
            scripted->Answer("SqlQuery", reply);
            connection.SetInterface(scripted);
        }
        CComSqlQuery query;
        query.SetTable("Terminals", CConstructSql::StatementSelect);
        CDataTable result = Edited();
        EXPECT_EQ(query.Execute(connection, &result), c.rc);
        EXPECT_EQ(query.LastResult, c.lastResult);
        EXPECT_EQ(result.GetRowCount(), c.rows);
        // The marks are cleared on failures too: the old row came in marked added and must read 0
        // even where it was kept.
        for (int64_t row = 0; row < result.GetRowCount(); ++row) EXPECT_EQ(result.GetRowState(row), 0);
        if (c.rows == 2) {
            EXPECT_EQ(result.GetString(1, "Name"), "b");
        }
    }
}

TEST(ComSqlQueryTest, OptionsBecomeTheFlagBitsOfTheRecordedCallAndResetClearsThem)
{
    CManualClock clock;
    // Ownership moves into the recording transport below, so all answers have to be scripted
    // before the move.
    auto scripted = std::make_unique<CScriptedTransport>();
    scripted->Answer("SqlQuery", "0 retcode=0", -1);
    scripted->Answer("HistorySqlQuery", "0 retcode=0");
    auto recording = std::make_shared<CRecordingTransport>(std::move(scripted));
    CComSqlConn connection;
    connection.SetInterface(recording);

    CComSqlQuery query;
    query.SetSql("select 1");
    query.UseTransaction = 1;
    query.LocalOnly = 1;
    query.PrivateQuery = 1;
    EXPECT_EQ(query.Execute(connection, nullptr), 0);
    // Only UseTransaction stays set from the first call, which is why the middle argument is 1
    // both times. The last argument goes from 5, for LocalOnly with PrivateQuery, to 2, for
    // ForceForward alone.
    query.ForceForward = 1;
    query.LocalOnly = 0;
    query.PrivateQuery = 0;
    EXPECT_EQ(query.Execute(connection, nullptr), 0);
    query.Reset();
    EXPECT_EQ(query.UseTransaction + query.LocalOnly + query.ForceForward + query.PrivateQuery, 0);
    EXPECT_EQ(query.GetSql(), "");
    query.AddColumn("Description");
    query.SetTable("EventHistory", CConstructSql::StatementSelect);
    CComSqlHistoryQuery history;
    history.SetSql("select count(*) from EventHistory");
    EXPECT_EQ(history.Execute(connection, nullptr), 0);
    EXPECT_EQ(recording->Script(), "SqlQuery(\"select 1\", 1, 5) -> 0x00000000 results=\"\" retcode=0\n"
                                   "SqlQuery(\"select 1\", 1, 2) -> 0x00000000 results=\"\" retcode=0\n"
                                   "HistorySqlQuery(\"select count(*) from EventHistory\", 0, 0) -> 0x00000000 results=\"\" retcode=0\n");

    // The recording plays back.
    auto replay = std::make_shared<CScriptedTransport>();
    replay->LoadScript(recording->Script());
    connection.SetInterface(replay);
    CComSqlQuery again;
    again.SetSql("select 1");
    // The options are part of the call text, so they must equal those of the first recorded call
    // for its line to match.
    again.UseTransaction = again.LocalOnly = again.PrivateQuery = 1;
    EXPECT_EQ(again.Execute(connection, nullptr), 0);
    // Three calls were recorded and one was replayed, so two are left.
    EXPECT_EQ(replay->Unused().size(), 2u);
}

TEST(ComSqlQueryTest, ElapsedTimeComesFromTheConsoleClock)
{
    CManualClock clock;
    class SlowTransport final : public CCallTransport
    {
    public:
        HRESULT Open(const std::string&) override { return S_OK; }
        HRESULT Logon(const std::string&, const std::string&) override { return S_OK; }
        HRESULT Advise(std::shared_ptr<IBrevaneEvents30>, StreamEndedCallback, int32_t&) override { return S_OK; }
        HRESULT Unadvise(int32_t) override { return S_OK; }
        void Close() override {}
        void SetCallTimeout(int) override {}
        std::string GetLastErrorText() const override { return {}; }

    protected:
        // The query's call arrives here. Moving the console clock instead of sleeping makes the
        // elapsed time exactly 1234, with no tolerance needed.
        HRESULT Route(const CTransportCall&, const std::vector<COutValue>&, const Forward&) override
        {
            ConsoleClock().Pause(1234);
            return S_OK;
        }
    };
    CComSqlConn connection;
    connection.SetInterface(std::make_shared<SlowTransport>());
    CComSqlQuery query;
    query.SetSql("select 1");
    query.Execute(connection, nullptr);
    EXPECT_EQ(query.ElapsedMs, 1234);
}

TEST(ComSqlConnTest, SavesTablesListsTablesAndCutsTheErrorText)
{
    CComSqlConn connection;
    auto scripted = std::make_shared<CScriptedTransport>();
    connection.SetInterface(scripted);

    // Nothing changed: no call at all (the script answers nothing).
    CDataTable unchanged;
    unchanged.AddColumn("Id", 3);
    unchanged.AddKeyColumn("Id");
    unchanged.AddRows(1);
    // Clears the added mark of the new row; with the mark still set, SaveTable would have a row to
    // insert.
    unchanged.AcceptChanges();
    EXPECT_EQ(connection.SaveTable(unchanged, "TerminalServers", false), 0);
    EXPECT_TRUE(scripted->Calls().empty());

    CDataTable changed;
    changed.AddColumn("Name", 1);
    changed.SetString(changed.AddRows(1), "Name", "ts'1");
    // The exact key pins the escaping: the quote in ts'1 is doubled inside the SQL string.
    scripted->Answer("SqlQueries([\"INSERT INTO TerminalServers ([Name]) VALUES ('ts''1')\"], \"\")", "0 retcode=19");
    EXPECT_EQ(connection.SaveTable(changed, "TerminalServers", false), 19);
    // A refused save keeps the row marked as added, so the same changes can be sent again, as the
    // next call does.
    EXPECT_EQ(changed.GetRowState(0), 2);
    scripted->Answer("SqlQueries", "0x800706be");
    EXPECT_EQ(connection.SaveTable(changed, "TerminalServers", false), -1000);
    EXPECT_EQ(uint32_t(connection.LastResult), 0x800706BEu);

    scripted->Answer("GetLastErrorMsg", "0 msg=" + QuoteText(std::string(300, 'e')));
    EXPECT_EQ(connection.GetLastErrorMsg(), std::string(255, 'e'));
    // Cut on a character boundary: 254 bytes and a two-byte character do not fit in 255.
    scripted->Answer("GetLastErrorMsg", "0 msg=" + QuoteText(std::string(254, 'e') + "\xc3\xa9"));
    EXPECT_EQ(connection.GetLastErrorMsg(), std::string(254, 'e'));
    scripted->Answer("GetLastErrorMsg", "0x800706be");
    EXPECT_EQ(connection.GetLastErrorMsg(), "");

    scripted->Answer("LoadTableList(1)", "0 tables=[\"Tree\", \"Terminals\"]");
    CStringArrayEx tables;
    EXPECT_EQ(connection.LoadTableList(tables, true), 0);
    EXPECT_EQ(tables, (std::vector<std::string>{"Tree", "Terminals"}));
    // A result other than 0 gives -1 here, not the server's code and not the -1000 of a failed
    // query.
    scripted->Answer("LoadTableList", "5");
    EXPECT_EQ(connection.LoadTableList(tables, false), -1);

    // A table name from a server is sent as a string, never as SQL.
    scripted->Answer("SqlQuery(\"PRAGMA table_info('x''); drop table Tree; --');\", 0, 0)", "0 retcode=0");
    CDataTable info;
    // The quote in the name is doubled, so the text after it stays inside the string and does not
    // become a second statement.
    EXPECT_EQ(GetTableInfo(connection, "x'); drop table Tree; --", info), 0);

    // After two failed saves the row is still marked added, so it yields the same INSERT that
    // SaveTable sent. A row without changes yields an empty string.
    EXPECT_EQ(GetRowSql(connection, changed, 0, "TerminalServers", false),
              "INSERT INTO TerminalServers ([Name]) VALUES ('ts''1')");
    EXPECT_EQ(GetRowSql(connection, unchanged, 0, "TerminalServers", false), "");
    EXPECT_TRUE(scripted->Unused().empty());
}

}  // namespace
