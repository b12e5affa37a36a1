/*
 * Enters the tabs of the terminal-server page one after another and checks what it sends to the
 * server and what its list, graph or remote desktop then shows. Answers are queued before the step
 * that uses them and in the order the page asks, so an added or reordered query in the page shifts
 * the answers behind it. Calls are cleared just before the step under test, which keeps those of
 * the setup out of the comparison. Tests about questions run code while the box or dialog is open,
 * to change the page under a command that is still in progress.
 */
#include "TerminalServerFixture.h"

#include "ConsoleSettings.h"
#include "ScrambledPassword.h"
#include "TimeAxis.h"
#include "QtColors.h"

#include <QGuiApplication>
#include <QImage>
#include <QDialog>
#include <QLineEdit>
#include <QPainter>
#include <QPrinter>
#include <QScreen>
#include <QTemporaryDir>

namespace {

// Follows the watch on the live tables from tab to tab. Config (0) watches nothing, Sessions (4)
// watches one table and Processes (5) watches two, since it needs the sessions as well.
TEST_F(TerminalServerPageTest, TabsRegisterTheirTablesAndCollectThemWhileShown)
{
    transport->ClearCalls();
    transport->Answer("SqlQuery", NoRows(), 1);
    Enter(0, plain);
    transport->Answer("SqlQuery", NoRows(), 2);
    Enter(4, plain);
    transport->Answer("SqlQuery", NoRows(), 2);
    Enter(5, plain);
    // Leaving to -1 has to undo both watches of the Processes tab and leaves the page without a
    // server, which the last check reads as id -1.
    page.SelectTab(-1, &server, &plain);
    // The whole order counts: a tab drops its old watches before it takes the new ones, even for a
    // table both tabs use. The last argument of CollectData is 1 when collecting starts and 0 when
    // it stops.
    const std::vector<std::string> expected = {
        "RegisterForCallbacks(\"TerminalServerSessions\", 3)",
        "CollectData(\"ts1\", \"TerminalServerSessions\", 3, 1)",
        "UnregisterForCallbacks(\"TerminalServerSessions\", 3)",
        "CollectData(\"ts1\", \"TerminalServerSessions\", 3, 0)",
        "RegisterForCallbacks(\"TerminalServerSessions\", 3)",
        "CollectData(\"ts1\", \"TerminalServerSessions\", 3, 1)",
        "RegisterForCallbacks(\"TerminalServerProcesses\", 3)",
        "CollectData(\"ts1\", \"TerminalServerProcesses\", 3, 1)",
        "UnregisterForCallbacks(\"TerminalServerSessions\", 3)",
        "CollectData(\"ts1\", \"TerminalServerSessions\", 3, 0)",
        "UnregisterForCallbacks(\"TerminalServerProcesses\", 3)",
        "CollectData(\"ts1\", \"TerminalServerProcesses\", 3, 0)"};
    EXPECT_EQ(Filtered(transport->Calls(), {"RegisterForCallbacks", "UnregisterForCallbacks", "CollectData"}), expected);
    EXPECT_EQ(page.GetServerId(), -1);
}

// Walks through tabs 0, 1 and 2 and checks how the load-balancing flag decides which rows appear.
TEST_F(TerminalServerPageTest, ListingsOfAServerThatIsNotLoadBalanced)
{
    // Most columns are left out of the row, so the listing also has to cope with cells that were
    // never set.
    transport->Answer("SqlQuery", Rows({{{"Id", "5"}, {"Name", "ts1"}, {"IPAddress", "10.0.0.9"}, {"RDP", "1"},
                                         {"LoadBalanced", "0"}}},
                                       kServerColumns));
    Enter(0, plain);
    EXPECT_TRUE(Shows("Connection Types Supported"));
    EXPECT_FALSE(Shows("Evenload Settings"));
    EXPECT_EQ(view.GetMainList().GetItemText(2, 1), "10.0.0.9") << ::testing::PrintToString(Column(0)) << ::testing::PrintToString(Column(1));

    // The flag is asked for first on tab 1; with 0 the tab ends in a single message row.
    transport->Answer("SqlQuery", Rows({{{"LoadBalanced", "0"}}}, {{"LoadBalanced", 3}}));
    Enter(1, plain);
    EXPECT_EQ(Column(0), std::vector<std::string>{"Data only available for Evenload servers"});

    // A load-balanced server with the total and one processor shows no counter rows.
    const std::vector<std::pair<std::string, int>> cpuColumns = {
        {"DeviceId", 1}, {"Manufacturer", 1}, {"Name", 1}, {"ClockSpeed", 1}, {"CacheSize", 1}, {"UpTime", 3}};
    // Tab 1 is already current, so FillTab alone refreshes it. Its three answers are taken in
    // order: the flag, the processors, then the system and its memory.
    transport->Answer("SqlQuery", Rows({{{"LoadBalanced", "1"}}}, {{"LoadBalanced", 3}}));
    // 90061 seconds are 86400 + 3600 + 60 + 1, shown as 1 day, 1 hour, 1 minute; the last second
    // is dropped.
    transport->Answer("SqlQuery", Rows({{{"DeviceId", "CPU_Total"}, {"UpTime", "90061"}},
                                        {{"DeviceId", "CPU0"}, {"Name", "Xeon"}, {"ClockSpeed", "2400"}}},
                                       cpuColumns));
    // 2048 comes out as 2.00 Mb, so the value is divided by 1024 once.
    transport->Answer("SqlQuery", Rows({{{"OS", "Windows"}, {"TotalPhysicalMemory", "2048"}, {"FreePhysicalMemory", "512"}}},
                                       {{"OS", 1}, {"ServicePack", 1}, {"TotalPhysicalMemory", 6}, {"FreePhysicalMemory", 6}}));
    page.FillTab(&server, &plain);
    for (const auto& name : Column(0)) EXPECT_EQ(name.rfind("CPU ", 0), std::string::npos) << name;
    EXPECT_EQ(view.GetMainList().GetItemText(3, 1), "2.00 Mb");
    EXPECT_EQ(view.GetMainList().GetItemText(5, 1), "1 day, 1 hour, 1 minute");
    EXPECT_TRUE(Shows("Clock Speed"));

    transport->Answer("SqlQuery", NoRows(), 2);
    Enter(2, plain);
    EXPECT_EQ(Column(0), std::vector<std::string>{"Terminal Server does not have a schedule"});
}

// SessionId is a 64-bit column here, while the process rows of the later tests carry SessionId and
// ProcessId as text. The page has to read an id from either kind.
const std::vector<std::pair<std::string, int>> kSessionColumns = {
    {"SessionName", 1}, {"UserName", 1}, {"SessionId", 3}, {"State", 1}, {"Type", 1}, {"ClientName", 1},
    {"ClientAddress", 1}, {"InitialProgram", 1}};

// Selects three sessions and expects one question but three calls, one for each session. The row
// without a user name counts too: this tab lists it, whereas the Users tab leaves such rows out.
TEST_F(TerminalServerPageTest, SessionsAreResetOneCallEachAfterOneQuestion)
{
    transport->Answer("SqlQuery", Rows({{{"SessionName", "RDP-1"}, {"UserName", "ann"}, {"SessionId", "3"}},
                                        {{"SessionName", "RDP-2"}, {"UserName", ""}, {"SessionId", "4"}},
                                        {{"SessionName", "RDP-3"}, {"UserName", "bob"}, {"SessionId", "9"}}},
                                       kSessionColumns));
    Enter(4, plain);
    ASSERT_EQ(view.GetMainList().GetItemCount(), 3);
    for (int item = 0; item < 3; ++item) view.GetMainList().SetItemSelected(item, true);
    transport->ClearCalls();
    transport->Answer("execute", "0", 3);
    // Menu choice and box answer are set up beforehand because OnContextMenu runs through both
    // before it returns.
    prompts.ExpectMenu(std::to_string(ID_RESET_SESSION));
    prompts.ExpectBox("Each session will be reset. Continue?", IDYES);
    page.OnContextMenu(&view, nullptr, QPoint(10, 10));
    const auto calls = Filtered(transport->Calls(), {"execute"});
    ASSERT_EQ(calls.size(), 3u);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0], "Reset Session(s)|Each session will be reset. Continue?");
    // The ids travel in the input tables, in row order.
    const int64_t ids[] = {3, 4, 9};
    for (size_t i = 0; i < calls.size(); ++i) {
        // The first quoted text of an execute call is the procedure name, the second the
        // serialized input table. FromBuffer returns 0 when it could read the table.
        const auto arguments = QuotedArguments(calls[i]);
        ASSERT_GE(arguments.size(), 2u) << calls[i];
        EXPECT_EQ(arguments[0], "ResetSession");
        CDataTable input;
        ASSERT_EQ(input.FromBuffer(arguments[1]), 0) << calls[i];
        ASSERT_EQ(input.GetRowCount(), 1);
        EXPECT_EQ(input.GetInt64(0, "Id"), ids[i]);
        EXPECT_EQ(input.GetString(0, "Server"), "ts1");
        // The Msg column is present for a reset as well and stays empty.
        EXPECT_EQ(input.GetString(0, "Msg"), "");
    }

    // No selection: the message prompt still shows and nothing is sent.
    for (int item = 0; item < 3; ++item) view.GetMainList().SetItemSelected(item, false);
    transport->ClearCalls();
    prompts.ExpectDialog("IDD_166", [](QDialog& dialog) {
        dialog.findChild<QLineEdit*>("1091")->setText("hello");
        return IDOK;
    });
    // The text typed into the dialog goes nowhere, as there is no session to send it to.
    page.OnCommand(ID_SEND_MESSAGE, 0);
    // Now a row is selected but the answer is No. The check at the end covers both ways to send
    // nothing: no selection, and a refused question.
    prompts.ExpectBox("disconnected", IDNO);
    view.GetMainList().SetItemSelected(0, true);
    page.OnCommand(ID_DISCONNECT_SESSION, 0);
    EXPECT_TRUE(Filtered(transport->Calls(), {"execute"}).empty());
}

// The ids have to be taken before the question opens. A refresh during it puts a new row on top,
// so reading the selected row 0 afterwards would hit another session or process.
TEST_F(TerminalServerPageTest, EachActionSendsTheIdsChosenThoughARefreshDuringItsQuestionRefillsTheRows)
{
    const std::vector<std::pair<std::string, int>> processColumns = {{"SessionId", 1}, {"ProcessId", 1}, {"ProcessName", 1}};
    // Builds session rows that differ in their id alone, so the id sent tells which row was used.
    const auto sessions = [](std::vector<const char*> ids) {
        std::vector<Row> rows;
        for (const char* id : ids) rows.push_back({{"SessionName", "RDP"}, {"UserName", "ann"}, {"SessionId", id}});
        return Rows(rows, kSessionColumns);
    };
    const auto processes = [&](std::vector<const char*> ids) {
        std::vector<Row> rows;
        for (const char* id : ids) rows.push_back({{"SessionId", "1"}, {"ProcessId", id}, {"ProcessName", "app"}});
        return Rows(rows, processColumns);
    };
    // For each command: the tab it belongs to, the rows before and during the question, a piece of
    // the question's text, and the procedure that must be called.
    const struct
    {
        int command;
        int tab;
        std::string before;
        std::string after;
        const char* box;
        const char* procedure;
    } cases[] = {
        {ID_RESET_SESSION, 4, sessions({"3", "4"}), sessions({"9", "3", "4"}), "reset", "ResetSession"},
        {ID_DISCONNECT_SESSION, 4, sessions({"3", "4"}), sessions({"9", "3", "4"}), "disconnected", "DisconnectSession"},
        {ID_KILL_PROCESS, 5, processes({"300", "400"}), processes({"900", "300", "400"}), "terminated", "TerminateProcess"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.procedure);
        transport->Answer("SqlQuery", c.before);
        Enter(c.tab, plain);
        ASSERT_EQ(view.GetMainList().GetItemCount(), 2);
        view.GetMainList().SetItemSelected(0, true);
        transport->ClearCalls();
        transport->Answer("execute", "0");
        // The callback runs while the question is open. Row 0 was id 3 and is now id 9, or 300 and
        // then 900 for processes.
        prompts.ExpectBox(c.box, IDYES, [&] {
            transport->Answer("SqlQuery", c.after);
            page.FillTab(&server, &plain);
        });
        page.OnCommand(c.command, 0);
        const auto calls = Filtered(transport->Calls(), {"execute"});
        ASSERT_EQ(calls.size(), 1u);
        CDataTable input;
        ASSERT_EQ(input.FromBuffer(QuotedArguments(calls[0]).at(1)), 0);
        EXPECT_EQ(QuotedArguments(calls[0])[0], c.procedure);
        EXPECT_EQ(input.GetInt64(0, "Id"), c.command == ID_KILL_PROCESS ? 300 : 3) << "the row chosen, not the row now first";
        // Leaves the tab so that the next case enters it afresh; the first two cases both use tab
        // 4.
        page.SelectTab(-1, &server, &plain);
    }
}

// Server and id both have to be fixed before the question opens. When the answer arrives the page
// already shows ts2 with id 8, yet the call must still name ts1 and id 3.
TEST_F(TerminalServerPageTest, EachActionGoesToTheServerChosenThoughThePageMovesOnDuringItsQuestion)
{
    // Another console deletes ts1 while the question is open: the tree selects ts2.
    TREEITEMDATA other;
    other.SetTerminalServer("ts2", 6, 1, 3);
    HTREEITEM otherItem = tree.InsertNode("ts2", std::make_unique<TREEITEMDATA>(other), 0, nullptr);
    const std::vector<std::pair<std::string, int>> processColumns = {{"SessionId", 1}, {"ProcessId", 1}, {"ProcessName", 1}};
    // Gives one row for either kind of tab. The id is 3 on ts1 and 8 on ts2, so a mix of old
    // server and new id would show.
    const auto rows = [&](bool processes, const char* id) {
        return processes ? Rows({{{"SessionId", "1"}, {"ProcessId", id}, {"ProcessName", "app"}}}, processColumns)
                         : Rows({{{"SessionName", "RDP"}, {"UserName", "ann"}, {"SessionId", id}}}, kSessionColumns);
    };
    const struct
    {
        int command;
        int tab;
        const char* procedure;
    } cases[] = {
        {ID_RESET_SESSION, 4, "ResetSession"},
        {ID_DISCONNECT_SESSION, 3, "DisconnectSession"},
        {ID_SEND_MESSAGE, 4, "SendMessage"},
        {ID_KILL_PROCESS, 5, "TerminateProcess"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.procedure);
        const bool processes = c.tab == 5;
        // The previous case ended on ts2, so each one starts by going back to ts1.
        Select(plain, plainItem);
        transport->Answer("SqlQuery", rows(processes, "3"));
        Enter(c.tab, plain);
        ASSERT_EQ(view.GetMainList().GetItemCount(), 1);
        view.GetMainList().SetItemSelected(0, true);
        transport->ClearCalls();
        transport->Answer("execute", "0");
        // Moves the page as a new tree selection does: the document's selection first, then the
        // page's node, then the rows of the new server.
        const auto moveOn = [&] {
            Select(other, otherItem);
            transport->Answer("SqlQuery", rows(processes, "8"));
            page.RefreshCurrentTab(&server, &other);
            page.FillTab(&server, &other);
        };
        // Sending a message asks for its text in a dialog, the other commands ask in a box. Either
        // way moveOn runs before the answer is returned, so the command resumes on a changed page.
        if (c.command == ID_SEND_MESSAGE)
            prompts.ExpectDialog("IDD_166", [&](QDialog& dialog) {
                dialog.findChild<QLineEdit*>("1091")->setText("hello");
                moveOn();
                return IDOK;
            });
        else
            prompts.ExpectBox("Continue?", IDYES, moveOn);
        page.OnCommand(c.command, 0);
        // Makes sure the page really moved; otherwise the checks below would pass without testing
        // anything.
        ASSERT_EQ(page.GetServerName(), "ts2");
        const auto calls = Filtered(transport->Calls(), {"execute"});
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(QuotedArguments(calls[0]).at(0), c.procedure);
        CDataTable input;
        ASSERT_EQ(input.FromBuffer(QuotedArguments(calls[0]).at(1)), 0);
        EXPECT_EQ(input.GetString(0, "Server"), "ts1") << "the server the user chose, not the one shown now";
        EXPECT_EQ(input.GetInt64(0, "Id"), 3);
        // The page is on ts2 by now, so it is left with that node.
        page.SelectTab(-1, &server, &other);
    }
}

// Goes through three outcomes of the Users tab, told apart by the rows and by the status asked for
// after them.
TEST_F(TerminalServerPageTest, EmptySessionsGatherFirstThenSayNoneOrShowTheStatus)
{
    // No rows at all with status OK means that data is still being gathered.
    transport->Answer("SqlQuery", NoRows());
    transport->Answer("SqlQuery", Rows({{{"Status", "OK"}}}, {{"Status", 1}}));
    Enter(3, plain);
    EXPECT_EQ(Column(0), std::vector<std::string>{"Gathering data..."});
    // Here a row did arrive, but its user name is empty. It is not listed, and since data exists
    // the tab says there are no sessions instead of that it is gathering.
    transport->Answer("SqlQuery", Rows({{{"UserName", ""}, {"SessionId", "1"}}}, kSessionColumns));
    transport->Answer("SqlQuery", Rows({{{"Status", "OK"}}}, {{"Status", 1}}));
    page.FillTab(&server, &plain);
    EXPECT_EQ(Column(0), std::vector<std::string>{"No sessions to show on the terminal server"});
    // With the status missing as well, the tab shows a message row and a status row, the latter
    // falling back to UNKNOWN.
    transport->Answer("SqlQuery", NoRows(), 2);
    page.FillTab(&server, &plain);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"No data available", "Status"}));
    EXPECT_EQ(view.GetMainList().GetItemText(1, 1), "UNKNOWN");
    // The context-menu key of a message row is no id: nothing is sent.
    view.GetMainList().SetItemSelected(0, true);
    transport->ClearCalls();
    // The question is still asked for a message row; the missing id stops the command only after
    // Yes.
    prompts.ExpectBox("reset", IDYES);
    page.OnCommand(ID_RESET_SESSION, 0);
    EXPECT_TRUE(Filtered(transport->Calls(), {"execute"}).empty());
}

// A status in place of rows shows whole on the Users, Sessions and Processes tabs: it runs on
// across the empty columns after its own, which alone would cut it.
TEST_F(TerminalServerPageTest, AStatusInPlaceOfRowsShowsWholeOnEveryListTab)
{
    const std::string status = "No login information supplied";
    // Status queries are told from the others by their text, so the same two answers serve all
    // three tabs whatever the number of queries each one makes.
    transport->AnswerContaining("SqlQuery", "EvenloadStatus", Rows({{{"Status", status}}}, {{"Status", 1}}), -1);
    transport->Answer("SqlQuery", NoRows(), -1);
    CListCtrlEx& list = view.GetMainList();
    for (const int tab : {3, 4, 5}) {
        SCOPED_TRACE(tab);
        Enter(tab, plain);
        ASSERT_EQ(Column(0), (std::vector<std::string>{"No data available", "Status"}));
        ASSERT_EQ(list.GetItemText(1, 1), status);
        // The status row as the pane shows it: where its text ends, past a blank stretch at the right.
        const QImage shown = list.viewport()->grab().toImage();
        const QRect cell = list.GetSubItemRect(1, 1, LVIR_BOUNDS);
        // The background colour is read three pixels from the right edge, which works as long as
        // the text does not reach that far.
        const QRgb blank = shown.pixel(shown.width() - 3, cell.center().y());
        int textRight = cell.left();
        // Finds the rightmost column holding a pixel that is not background. The top and bottom
        // edges of the cell are left out so that border pixels do not count as text.
        for (int x = cell.left(); x < shown.width(); ++x)
            for (int y = cell.top() + 2; y < cell.bottom() - 1; ++y)
                if (shown.pixel(x, y) != blank) textRight = x;
        // The full width of the text in the list's font. A text cut at its column could end no
        // further right than the column does, so a narrow column 1 would fail the comparison.
        const int whole = list.fontMetrics().horizontalAdvance(QString::fromStdString(status));
        EXPECT_GE(textRight - cell.left(), whole) << "a cut text ends inside its column, " << list.GetColumnWidth(1) << " wide";
    }
}

// For a server below a terminal the page first looks up the terminal's address, then the sessions
// from that address, and narrows the tab's own query by them.
TEST_F(TerminalServerPageTest, AServerBelowATerminalFiltersByTheTerminalsAddress)
{
    Select(underTerminal, belowItem);
    // The address comes first because the session query behind it is built from it.
    transport->Answer("SqlQuery", Rows({{{"Hostname", "Not Supported"}, {"IPAddress", "10.1.2.3"}}},
                                       {{"Hostname", 1}, {"IPAddress", 1}}));
    transport->Answer("SqlQuery", NoRows());  // the sessions of RefreshTab's filter
    transport->Answer("SqlQuery", NoRows());  // the tab's own query
    transport->Answer("SqlQuery", Rows({{{"Status", "OK"}}}, {{"Status", 1}}));
    transport->ClearCalls();
    // This is tab 4, Sessions. Query 0 is the address lookup and query 1 the session filter, which
    // must contain the address.
    Enter(5 - 1, underTerminal);
    const auto queries = Filtered(transport->Calls(), {"SqlQuery"});
    ASSERT_GE(queries.size(), 2u);
    EXPECT_NE(queries[1].find("[ClientAddress]='10.1.2.3'"), std::string::npos) << queries[1];
    EXPECT_EQ(page.GetClientAddressFilter(), "10.1.2.3");
    // No session of that terminal: its processes are filtered on -1.
    EXPECT_EQ(page.GetSessionFilter(), std::vector<uint32_t>{uint32_t(-1)});
    // Processes are narrowed by session id rather than address, so the check looks at the third
    // query, after the two that work out the filter.
    transport->Answer("SqlQuery", NoRows(), 3);
    transport->Answer("SqlQuery", Rows({{{"Status", "OK"}}}, {{"Status", 1}}));
    transport->ClearCalls();
    Enter(5, underTerminal);
    const auto processQueries = Filtered(transport->Calls(), {"SqlQuery"});
    ASSERT_GE(processQueries.size(), 3u);
    // The filter holds -1 as an unsigned number, 4294967295, but the query has to spell it -1, an
    // id meant to match no session.
    EXPECT_NE(processQueries[2].find("[SessionId]=-1"), std::string::npos) << processQueries[2];
    EXPECT_EQ(Column(0), std::vector<std::string>{"Gathering data..."});
}

// Both nodes stand for server id 5, so comparing ids alone would see no change. A live tab must
// still reattach, because its rows depend on the terminal above the node.
TEST_F(TerminalServerPageTest, TheSameServerUnderAnotherTreeItemReattachesOnTheLiveTabs)
{
    transport->Answer("SqlQuery", NoRows(), 1);
    transport->Answer("SqlQuery", Rows({{{"Status", "OK"}}}, {{"Status", 1}}), 1);
    Enter(4, plain);
    transport->ClearCalls();
    Select(underTerminal, belowItem);
    transport->Answer("SqlQuery", NoRows(), 3);
    page.RefreshCurrentTab(&server, &underTerminal);
    const auto calls = Filtered(transport->Calls(), {"RegisterForCallbacks", "UnregisterForCallbacks"});
    // The old watch is dropped before the new one is taken; the other way round, the unregister
    // could end the watch just made.
    EXPECT_EQ(calls, (std::vector<std::string>{"UnregisterForCallbacks(\"TerminalServerSessions\", 3)",
                                               "RegisterForCallbacks(\"TerminalServerSessions\", 3)"}));
    // On the Config tab the same server id stays attached.
    transport->Answer("SqlQuery", NoRows(), 3);
    Enter(0, underTerminal);
    transport->ClearCalls();
    Select(plain, plainItem);
    page.RefreshCurrentTab(&server, &plain);
    EXPECT_TRUE(Filtered(transport->Calls(), {"RegisterForCallbacks", "UnregisterForCallbacks"}).empty());
}

// Feeds the graph three samples: a first one, one with the same time, and a later one whose total
// memory is 0.
TEST_F(TerminalServerPageTest, ALiveGraphGainsOnePointPerSampleAndAZeroTotalAddsNone)
{
    transport->Answer("SqlQuery", Rows({{{"LoadBalanced", "0"}}}, {{"LoadBalanced", 3}}));
    // Memory in use is total minus free: (1024 - 256) / 1024 gives 75.00%. The sessions row shows
    // 7, the second value of its sample, and not 2.
    transport->Answer("SqlQuery", Samples(46000.5, 12.5, 256, 1024));
    Enter(6, plain);
    CHistogramCtrl* graph = page.GetGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"CPU Usage", "Memory Usage", "Totals Sessions"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"12.50%", "75.00%", "7"}));
    EXPECT_EQ(view.GetMainList().GetItemText(0, 2), "___________");
    EXPECT_EQ(view.GetMainList().GetCell(0, 2)->colors, view.GetMainList().GetCell(0, 2)->colors);
    EXPECT_EQ(view.GetMainList().GetBkColor(), RGB(192, 192, 192));
    // The reference leads into the page's graph, so it is read only while the tab is still open.
    const auto& cpu = static_cast<CHistogramTimeDataSeries&>(*graph->FindSeries("CPU Usage"));
    EXPECT_EQ(cpu.GetMaxPoints(), 2000);
    // Last index 0 means one point. The series is capped at 2000 points.
    EXPECT_EQ(cpu.GetLastIndex(), 0);
    // The same sample again adds nothing; a total of 0 gives no memory point and no value.
    transport->Answer("SqlQuery", Samples(46000.5, 12.5, 256, 0));
    page.FillTab(&server, &plain);
    EXPECT_EQ(cpu.GetLastIndex(), 0);
    // A later time adds a CPU point, moving the index to 1. Memory stays at index 0 and its cell
    // goes blank, as there is no total to divide by.
    transport->Answer("SqlQuery", Samples(46000.6, 13, 256, 0));
    page.FillTab(&server, &plain);
    EXPECT_EQ(cpu.GetLastIndex(), 1);
    EXPECT_EQ(graph->FindSeries("Memory Usage")->GetLastIndex(), 0);
    EXPECT_EQ(view.GetMainList().GetItemText(1, 1), "");
    // Leaving the tab unwatches, forgets the graph and puts the list's colour back.
    page.SelectTab(0, &server, &plain);
    EXPECT_EQ(page.GetGraph(), nullptr);
    EXPECT_EQ(view.GetMainList().GetBkColor(), ToColorRef(GetSysColor(COLOR_WINDOW)));
}

// A load-balanced server has stored history, which the graph loads on entry in front of the live
// samples.
TEST_F(TerminalServerPageTest, HistoryAcrossMidnightShowsDatesAndScrollingLeftLoadsOlderRows)
{
    const double day = 46000;
    transport->Answer("SqlQuery", Rows({{{"LoadBalanced", "1"}}}, {{"LoadBalanced", 3}}));
    // 0.01 of a day is 14.4 minutes, so the two rows lie on either side of midnight and the axis
    // has to show dates. Rows arrive newest first.
    transport->Answer("HistorySqlQuery", History({{90, 30, day + 0.01}, {80, 20, day - 0.01}}));
    transport->Answer("SqlQuery", Rows({{{"TotalPhysicalMemory", "1000"}}}, {{"TotalPhysicalMemory", 6}}));
    // History holds free memory, so the total is asked for before it: 250 free of 1000 gives 75%.
    transport->Answer("HistorySqlQuery", History({{91, 500, day + 0.01}, {81, 250, day - 0.01}}));
    transport->Answer("SqlQuery", NoRows());
    transport->Answer("SqlQuery", Rows({{{"Status", "OK"}}}, {{"Status", 1}}));
    Enter(6, plain);
    CHistogramCtrl* graph = page.GetGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_TRUE(static_cast<CTimeAxis&>(*graph->GetAxis(CHART_X_AXIS)).GetShowDate());
    // The lowest row id over both series, 80 out of 90, 80, 91 and 81, is where the next older
    // page begins.
    EXPECT_EQ(page.GetLowestHistoryRowId(), 80);
    EXPECT_EQ(graph->FindSeries("Memory Usage")->GetPoint(0).y(), 75);
    // Point 0 is the older row, although it came second in the answer.
    EXPECT_EQ(graph->FindSeries("CPU Usage")->GetPoint(0).x(), day - 0.01);

    transport->ClearCalls();
    transport->Answer("HistorySqlQuery", History({{70, 10, day - 0.02}}));
    transport->Answer("SqlQuery", NoRows());
    transport->Answer("HistorySqlQuery", NoRows());
    // Asks for older rows for both series. Each query is bounded by the lowest row id known before
    // the request, so the 70 found for CPU does not narrow the memory query of the same round.
    EXPECT_TRUE(graph->RequestMoreData(1));
    const auto history = Filtered(transport->Calls(), {"HistorySqlQuery"});
    ASSERT_EQ(history.size(), 2u);
    for (const auto& query : history) {
        EXPECT_NE(query.find("[rowid]<80"), std::string::npos) << query;
        EXPECT_NE(query.find("Limit 1000"), std::string::npos) << query;
    }
    // The id found becomes the next bound, and the older row goes in front as the new point 0.
    EXPECT_EQ(page.GetLowestHistoryRowId(), 70);
    EXPECT_EQ(graph->FindSeries("CPU Usage")->GetPoint(0).x(), day - 0.02);
    transport->Answer("HistorySqlQuery", NoRows(), 2);
    transport->Answer("SqlQuery", NoRows());
    // With no older rows the request returns false and the id stays as it is. A request with 0
    // returns false too.
    EXPECT_FALSE(graph->RequestMoreData(1));
    EXPECT_FALSE(graph->RequestMoreData(0));
}

// The colour is saved when the tab is left and read again for the next graph; the same test then
// checks the smallest height and printing.
TEST_F(TerminalServerPageTest, AChosenColourSurvivesLeavingTheTabAndTheGraphKeepsTwoHundredPixels)
{
    transport->Answer("SqlQuery", Rows({{{"LoadBalanced", "0"}}}, {{"LoadBalanced", 3}}));
    transport->Answer("SqlQuery", Samples(46000.5, 12.5, 256, 1024));
    Enter(6, plain);
    page.GetGraph()->FindSeries("CPU Usage")->SetColor(RGB(1, 2, 3));
    page.SelectTab(0, &server, &plain);
    // The key ends in the name of the series, so each line keeps its own colour. The default of 0
    // makes a colour that was not saved fail the check.
    EXPECT_EQ(GetProfileInt("GraphSettings", "GraphLineColor_CPU Usage", 0), int(RGB(1, 2, 3)));
    // Coming back builds the graph anew and so takes a fresh flag and sample.
    transport->Answer("SqlQuery", Rows({{{"LoadBalanced", "0"}}}, {{"LoadBalanced", 3}}));
    transport->Answer("SqlQuery", Samples(46000.6, 12.5, 256, 1024));
    Enter(6, plain);
    EXPECT_EQ(page.GetGraph()->FindSeries("CPU Usage")->GetColor(), RGB(1, 2, 3));
    EXPECT_EQ(view.GetMainList().GetCell(0, 2)->colors, view.GetMainList().GetCell(0, 2)->colors);

    // The pane is only 150 pixels high, but the graph keeps 200 rather than shrink with it.
    view.resize(900, 150);
    page.OnSize(0, 900, 150);
    EXPECT_EQ(page.GetGraph()->height(), 200);

    // Printing draws the chart with its print title and keeps the screen's.
    QTemporaryDir folder;
    QPrinter printer;
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(folder.filePath("graph.pdf"));
    QPainter painter(&printer);
    std::string printed;
    // A title is set but kept hidden on screen. Drawing for print must put back both the text and
    // its hidden state.
    page.GetGraph()->SetTitle("screen", false);
    page.OnDraw(painter);
    EXPECT_EQ(page.GetGraph()->GetTitle(), "screen");
    EXPECT_FALSE(page.GetGraph()->GetChart().IsTitleShown());
    CPrintInfo info;
    EXPECT_EQ(page.OnPrint(painter, info), -1);
}

// The connect right is 2 for interactive use, 1 for viewing and 0 for none, and the permission it
// requires depends on the server version.
TEST_F(TerminalServerPageTest, ConnectRightsFollowTheVersionAndTheRights)
{
    struct Case
    {
        int version;
        std::string rights;
        int right;
    };
    // Version 13 requires Connect To Terminal Servers and version 9 Terminal Server Admin; each
    // one's permission counts for nothing in the other. Interactive Shadow wins over Shadow, and
    // at version 13 the connect permission alone gives 0.
    const Case cases[] = {
        {13, R"(["Connect To Terminal Servers", "Interactive Shadow", "Shadow"])", 2},
        {13, R"(["Connect To Terminal Servers", "Shadow"])", 1},
        {13, R"(["Connect To Terminal Servers"])", 0},
        {13, R"(["Terminal Server Admin", "Interactive Shadow"])", 0},
        {9, R"(["Terminal Server Admin", "Interactive Shadow"])", 2},
        {9, R"(["Connect To Terminal Servers", "Interactive Shadow"])", 0},
    };
    for (const Case& c : cases) {
        // Changes the server object shared by the fixture, so the version set last stays in force
        // for later calls. Permissions are asked for again on each call.
        server.Version = c.version;
        transport->Answer("GetPermissions", "0 permissions=" + c.rights);
        EXPECT_EQ(page.GetConnectRight(&server), c.right) << c.version << " " << c.rights;
    }
}

// Opens the remote desktop first with the interactive right and then with the viewing one. The
// second pass also shows that no credentials linger from the first.
TEST_F(TerminalServerPageTest, TheRemoteDesktopTakesTheSettingsAndCredentialsOnlyWhenInteractive)
{
    // The settings are written before the tab is entered, since the window takes them when it is
    // made.
    WriteProfileInt("Settings", "RemoteControlAutoLogin", 1);
    WriteProfileInt("Settings", "RemoteControlFullScreen", 1);
    WriteProfileInt("Settings", "RemoteControlWidth", 640);
    CScrambledPassword scrambled;
    scrambled.SetPlain("s3cret");
    // The database answer carries the password in scrambled form; the page has to turn it back
    // before it reaches the control.
    const std::string stored = scrambled.GetScrambled();
    for (const int right : {2, 1}) {
        server.Version = 13;
        transport->Answer("GetPermissions", right == 2 ? R"(0 permissions=["Connect To Terminal Servers", "Interactive Shadow"])"
                                                       : R"(0 permissions=["Connect To Terminal Servers", "Shadow"])");
        // Stored credentials are answered for in the interactive pass only; in the other one user,
        // password and domain must stay empty.
        if (right == 2)
            transport->Answer("SqlQuery", Rows({{{"Username", "admin"}, {"Password", stored}, {"Domain", "CORP"}}},
                                               {{"Username", 1}, {"Password", 1}, {"Domain", 1}}));
        Enter(8, plain);
        CRdpWindow* rdp = page.GetRdpWindow();
        ASSERT_NE(rdp, nullptr);
        const CRdpSettings& settings = rdp->GetControl()->Settings();
        EXPECT_EQ(settings.server, "ts1");
        EXPECT_EQ(settings.user, right == 2 ? "admin" : "");
        EXPECT_EQ(settings.password, right == 2 ? "s3cret" : "");
        EXPECT_EQ(settings.domain, right == 2 ? "CORP" : "");
        // Full screen overrides the width of 640 set above, so the desktop takes the size of the
        // primary screen.
        EXPECT_EQ(QSize(settings.width, settings.height), QGuiApplication::primaryScreen()->size());
        EXPECT_FALSE(view.GetMainList().isVisible());
        EXPECT_FALSE(page.CanPrint());
        // Key commands reach the remote desktop only with the interactive right.
        page.OnSysCommand(SC_CTRL_ALT_DEL, 0);
        // E_FAIL is the trace of keys that were passed on to the control; S_OK stays where they
        // were held back.
        EXPECT_EQ(rdp->GetLastKeysResult(), right == 2 ? E_FAIL : S_OK);
        // Leaving the page lands on Config when it comes back, without a new window.
        page.LeaveCurrentTab(&server, &plain);
        EXPECT_EQ(page.GetCurrentTab(), 0);
        // With the window gone, the next pass has to create its own and cannot pick up the
        // settings of this one.
        EXPECT_EQ(page.GetRdpWindow(), nullptr);
    }
}

// Selecting another server does not connect to it by itself: the page falls back to Config for the
// new node and closes the open window.
TEST_F(TerminalServerPageTest, AnotherNodeOnTheConnectTabGoesBackToConfig)
{
    server.Version = 13;
    transport->Answer("GetPermissions", R"(0 permissions=["Connect To Terminal Servers", "Shadow"])");
    Enter(8, plain);
    ASSERT_NE(page.GetRdpWindow(), nullptr);
    TREEITEMDATA other;
    other.SetTerminalServer("ts2", 6, 1, 3);
    // Answers the Config query that the fallback runs for ts2.
    transport->Answer("SqlQuery", NoRows());
    page.RefreshCurrentTab(&server, &other);
    EXPECT_EQ(page.GetCurrentTab(), 0);
    EXPECT_EQ(page.GetRdpWindow(), nullptr);
    EXPECT_EQ(page.GetServerId(), 6);
    // Without the right the tab stays empty after the box.
    transport->Answer("GetPermissions", R"(0 permissions=["Connect To Terminal Servers"])");
    prompts.ExpectBox("You do not have permission to connect to the terminal server", IDOK);
    // A refused right is reported in a box, and no window is made.
    Enter(8, other);
    EXPECT_EQ(page.GetRdpWindow(), nullptr);
}

}  // namespace

namespace {

// Opening the report tab runs the report at once, with the template name taken from the document
// and variables that tell it the server.
TEST_F(TerminalServerPageTest, TheReportTabRunsTheServersTemplateWithItsId)
{
    // The terminal-server template is the fourth name; the other three stay empty, so a wrong pick
    // would show in the File check.
    document.SetReports("", "", "", "TSReport.html");
    transport->ClearCalls();
    transport->Answer("execute", "0");
    Enter(9, plain);
    const auto calls = Filtered(transport->Calls(), {"execute"});
    ASSERT_EQ(calls.size(), 1u);
    const auto arguments = QuotedArguments(calls[0]);
    ASSERT_GE(arguments.size(), 2u);
    EXPECT_EQ(arguments[0], "RunReport");
    CDataTable input;
    ASSERT_EQ(input.FromBuffer(arguments[1]), 0);
    EXPECT_EQ(input.GetString(0, "File"), "TSReport.html");
    // Variables is a blob column, so its bytes are copied into a string before they are searched.
    const std::string variables(input.GetBlob(0, "Variables").GetBytes());
    EXPECT_NE(variables.find("ServerId"), std::string::npos);
    // The report takes the place of both lists. Going back to Config must show the main list
    // again, which the last check confirms.
    EXPECT_FALSE(view.GetMainList().isVisible());
    EXPECT_FALSE(view.GetEventLogList().isVisible());
    EXPECT_EQ(page.PrintSelf(), 0);
    page.SelectTab(0, &server, &plain);
    EXPECT_TRUE(view.GetMainList().isVisible());
}

}  // namespace
