// The summary pages of the Terminals folder and of both Display Servers folders.
#include "TerminalFixture.h"

#include "DisplayServersViewPage.h"
#include "TerminalServersViewPage.h"
#include "TerminalsViewPage.h"

namespace {

// The counts' read: the totals on every row, beside one model each (an empty one when none).
std::string Counts(const std::string& total, const std::string& on,
                   std::vector<std::pair<std::string, std::string>> models)
{
    if (models.empty()) models.emplace_back("", "0");
    std::vector<Row> rows;
    // Total and powered-on count are repeated on every row. Three models with totals 12 and 5 give
    // three rows that each say 12 and 5 and differ in Model and count alone.
    for (const auto& [model, count] : models)
        rows.push_back({{"terminalcount", total}, {"terminaloncount", on}, {"Firmware", "7.2"}, {"Model", model}, {"count", count}});
    // Column types follow the fixture's tables: 3 for a column that holds integers, 1 for text.
    // The cells themselves are given as strings in both cases.
    return Rows(rows, {{"terminalcount", 3}, {"terminaloncount", 3}, {"Firmware", 1}, {"Model", 1}, {"count", 3}});
}

// Runs three summary pages on the one view of the base fixture, so they share its main list, event
// log and tabs. A test names the folder, attaches a page, scripts the answers and then enters and
// fills a tab; answers scripted later than that would miss the page's queries.
class SummaryPagesTest : public TerminalPageTest
{
protected:
    // Hands a page the view's controls, then its list, then its tabs. A test may attach a second
    // page to the same view once the first has left its tab, as the registration test does.
    void Attach(RightViewPage& summary)
    {
        summary.SetControls(&rows, &view.GetMainList(), &view.GetEventLogList());
        summary.ShowList(&view.GetMainList());
        summary.SetupTabs(view.GetTabs(), nullptr);
    }
    void TearDown() override
    {
        // Whatever a test left scripted is dropped first, then both kinds of query get empty
        // answers, so a page that still asks something while it leaves its tab finds no rows
        // instead of a leftover.
        transport->ClearAnswers();
        transport->Answer("SqlQuery", NoRows(), -1);
        transport->Answer("HistorySqlQuery", NoRows(), -1);
        // Tab -1 means no tab, which makes a page drop its callback registrations. This has to
        // come before the base TearDown, because that one clears the answers again and puts none
        // back for HistorySqlQuery.
        for (RightViewPage* summary : std::initializer_list<RightViewPage*>{&terminals, &terminalServers, &displayServers})
            summary->SelectTab(-1, &server, &folder);
        TerminalPageTest::TearDown();
    }
    // The summary's statements, one answer each.
    void AnswerTerminalSummary(const std::string& termStats, const std::string& names, const std::string& mismatches,
                               const std::string& mismatchNames = NoRows())
    {
        // Answers are picked by a fragment of the statement's text, so the fragments must keep the
        // five statements apart. Here VX-20 and PersonalComputer make up the total, 9 + 3 = 12,
        // and the 3 of GROUP lie outside it.
        transport->AnswerContaining("SqlQuery", "terminalcount",
                                    Counts("12", "5", {{"GROUP", "3"}, {"VX-20", "9"}, {"PersonalComputer", "3"}}));
        transport->AnswerContaining("SqlQuery", "'TERMSTATS'", termStats);
        transport->AnswerContaining("SqlQuery", " as Name", names);
        transport->AnswerContaining("SqlQuery", "TerminalStats", mismatches);
        // Names for the paths of the firmware list, asked as the attribute 'Name' and read from a
        // Value column. The up-time names above come from another statement, whose column is
        // called Name.
        transport->AnswerContaining("SqlQuery", "'Name'", mismatchNames);
    }
    void ShowTerminalSummary()
    {
        // Entering prepares the tab and filling writes the rows, in that order. The answers must
        // be scripted before this is called.
        terminals.EnterTab(0, &server, &folder);
        terminals.FillTab(&server, &folder);
    }

    TREEITEMDATA folder;
    TerminalsViewPage terminals;
    TerminalServersViewPage terminalServers;
    DisplayServersViewPage displayServers;
};

// One row per terminal, its value a list such as "UPTIME=90;MEMTOTAL=1". The text goes in
// unchecked, so a test can pass malformed statistics as well.
std::string Stats(const std::vector<std::pair<std::string, std::string>>& upTimes)
{
    std::vector<Row> rows;
    for (const auto& [id, value] : upTimes) rows.push_back({{"TerminalId", id}, {"Value", value}});
    return Rows(rows, {{"TerminalId", 3}, {"Value", 1}});
}

// The column is a parameter because the two name statements differ: "Name" for the up-time rows,
// "Value" for the firmware paths.
std::string Names(const std::vector<std::pair<std::string, std::string>>& names, const char* column)
{
    std::vector<Row> rows;
    for (const auto& [id, name] : names) rows.push_back({{"TerminalId", id}, {column, name}});
    return Rows(rows, {{"TerminalId", 3}, {column, 1}});
}

TEST_F(SummaryPagesTest, TheTerminalsSummaryWithUpTimesModelsAndAFirmwarePathFourNamesLong)
{
    // T4 stands three groups deep.
    CDataTable tree = Table({{{"ParentId", "0"}, {"TerminalId", "100"}},
                             {{"ParentId", "100"}, {"TerminalId", "101"}},
                             {{"ParentId", "101"}, {"TerminalId", "102"}},
                             {{"ParentId", "102"}, {"TerminalId", "103"}}},
                            {{"ParentId", 3}, {"TerminalId", 3}});
    // The base fixture has already built a tree with 7, 42 and 43, so it is emptied before the
    // chain 100, 101, 102, 103 goes in. Terminals 42 and 43 are then outside the tree, yet still
    // report up-times and get their names from the query.
    server.TerminalTree.Clear();
    server.TerminalTree.Build(tree, "ParentId", "TerminalId");
    folder.SetFolder("Terminals", KIND_TERMINALS_FOLDER, 0);
    Attach(terminals);
    // 93784 seconds are 1 day, 2 hours, 3 minutes and 4 seconds (86400 + 7200 + 180 + 4).
    // Terminals 43 and 103 tie on it, 42 has the shortest with 90 seconds, and 44 reports text
    // without any UPTIME.
    AnswerTerminalSummary(Stats({{"42", "UPTIME=90;MEMTOTAL=1"}, {"43", "UPTIME=93784"}, {"103", "UPTIME=93784"},
                                 {"44", "= broken"}}),
                          Names({{"42", "T1"}, {"43", "T2"}}, "Name"),
                          Rows({{{"TerminalId", "103"}, {"FirmwareVersion", "6.9"}}}, {{"TerminalId", 3}, {"FirmwareVersion", 1}}),
                          Names({{"100", "Plant"}, {"101", "Hall"}, {"102", "Line"}, {"103", "T4"}}, "Value"));
    transport->ClearCalls();
    ShowTerminalSummary();
    ExpectGolden("views", "terminals-summary", DumpList(view.GetMainList()));
    EXPECT_EQ(terminals.GetRefreshInterval(), 15000u);
    // The names of the firmware list: an OR list of the few ids.
    const auto queries = Filtered(transport->Calls(), {"SqlQuery"});
    // back() on an empty vector is undefined, so the test must stop here when no query was sent.
    ASSERT_FALSE(queries.empty());
    EXPECT_NE(queries.back().find("[TerminalId]=103"), std::string::npos) << queries.back();
}

TEST_F(SummaryPagesTest, AnotherConsolesTerminalLandingMidRefreshLeavesEveryCountAgreeing)
{
    // The refresh a change event starts: another console's new terminal commits just after the
    // page's first read, so every read after it sees the terminal.
    folder.SetFolder("Terminals", KIND_TERMINALS_FOLDER, 0);
    Attach(terminals);
    // Scripts everything the server would say before or after the commit. Totals and models are
    // answered both for a joint statement and for a separate GROUP BY one, so the check holds
    // however the page divides its reads.
    const auto serverState = [&](bool added) {
        // Counted answers, so that the next state's replace them.
        constexpr int kReads = 100;
        transport->ClearAnswers();
        transport->AnswerContaining("SqlQuery", "terminalcount",
                                    added ? Counts("1", "0", {{"V1", "1"}}) : Counts("0", "0", {}), kReads);
        transport->AnswerContaining("SqlQuery", "GROUP BY",
                                    added ? Rows({{{"Model", "V1"}, {"count", "1"}}}, {{"Model", 1}, {"count", 3}}) : NoRows(),
                                    kReads);
        transport->Answer("SqlQuery", NoRows(), kReads);
    };
    serverState(false);
    bool committed = false;
    // The first SqlQuery flips the server to the state with the terminal. The flag is set before
    // the switch and lets it happen once; later calls return at the first line.
    transport->OnCall = [&](const std::string& call) {
        if (committed || call.find("SqlQuery") == std::string::npos) return;
        committed = true;
        serverState(true);
    };
    ShowTerminalSummary();
    // The callback holds references to locals of this test, while TearDown still makes calls on
    // the transport. It is removed before the assertion below, which can end the test early.
    transport->OnCall = nullptr;
    // Without a read the server never changed, and the comparison at the end would prove nothing.
    ASSERT_TRUE(committed);

    auto& list = view.GetMainList();
    std::string total;
    int models = 0;
    bool inModels = false;
    for (int item = 0; item < list.GetItemCount(); ++item) {
        const std::string caption = list.GetItemText(item, 0);
        if (caption == "Total Terminals") total = list.GetItemText(item, 1);
        if (caption == " ") inModels = false;
        // No model at all reads "None", with no count.
        if (inModels && caption != "None") models += std::stoi(list.GetItemText(item, 1));
        // Set after the counting line, so the heading row itself is not added up; the row with a
        // blank caption ends the section in the same way. The models are therefore the rows
        // strictly between the two.
        if (caption == "Terminal Models") inModels = true;
    }
    // Both 0 and 0 or 1 and 1 are accepted, since either is one consistent moment. Total 0 beside
    // one V1 fails, and so does a missing total row, whose text stays empty.
    EXPECT_EQ(total, std::to_string(models)) << DumpList(list);
}

TEST_F(SummaryPagesTest, UpTimeRowsByWhatTheTerminalsReported)
{
    folder.SetFolder("Terminals", KIND_TERMINALS_FOLDER, 0);
    Attach(terminals);
    // Without statistics there is no up-time row. When nothing is above zero, as with 0 and the
    // unreadable x, just the shortest row stays. In the tie, 43 and 44 both report 120 seconds and
    // the first one, T2, is named with 2 minutes.
    const struct
    {
        const char* name;
        std::string stats;
        std::vector<std::string> rows;
    } cases[] = {
        {"no statistics", NoRows(), {}},
        {"all zero", Stats({{"42", "UPTIME=0"}, {"43", "UPTIME=x"}}), {"Shortest Up-time"}},
        {"a tie keeps the first", Stats({{"42", "UPTIME=60"}, {"43", "UPTIME=120"}, {"44", "UPTIME=120"}}),
         {"Longest Up-time", "Shortest Up-time"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        AnswerTerminalSummary(c.stats, Names({{"42", "T1"}, {"43", "T2"}, {"44", "T3"}}, "Name"), NoRows());
        ShowTerminalSummary();
        std::vector<std::string> upTimes;
        for (int item = 0; item < view.GetMainList().GetItemCount(); ++item) {
            const std::string caption = view.GetMainList().GetItemText(item, 0);
            if (caption.find("Up-time") != std::string::npos) upTimes.push_back(caption);
            if (caption == "Longest Up-time") {
                EXPECT_EQ(view.GetMainList().GetItemText(item, 1), "T2 for 2 minutes");
            }
        }
        EXPECT_EQ(upTimes, c.rows);
        // Keeps answers that a case did not use from serving the next one.
        transport->ClearAnswers();
    }
}

TEST_F(SummaryPagesTest, ManyTerminalsOnTheFirmwareListAreNamedByAnIdRange)
{
    std::vector<Row> tree;
    std::vector<Row> mismatches;
    // Twelve terminals, 200 to 211, directly under parent 0. That is too many for the OR list that
    // four ids still get.
    for (int id = 200; id < 212; ++id) {
        tree.push_back({{"ParentId", "0"}, {"TerminalId", std::to_string(id)}});
        mismatches.push_back({{"TerminalId", std::to_string(id)}, {"FirmwareVersion", "1.0"}});
    }
    server.TerminalTree.Clear();
    server.TerminalTree.Build(Table(tree, {{"ParentId", 3}, {"TerminalId", 3}}), "ParentId", "TerminalId");
    folder.SetFolder("Terminals", KIND_TERMINALS_FOLDER, 0);
    Attach(terminals);
    AnswerTerminalSummary(NoRows(), NoRows(), Rows(mismatches, {{"TerminalId", 3}, {"FirmwareVersion", 1}}));
    transport->ClearCalls();
    ShowTerminalSummary();
    const auto queries = Filtered(transport->Calls(), {"SqlQuery"});
    ASSERT_FALSE(queries.empty());
    // The range runs up to the highest id, 211, and starts at 0 rather than at 200.
    EXPECT_NE(queries.back().find("[TerminalId]>=0 AND [TerminalId]<=211"), std::string::npos) << queries.back();
}

TEST_F(SummaryPagesTest, ASynchronisedPairShowsTwoBlocksAndAServerAloneOneList)
{
    folder.SetFolder("Terminal Servers", KIND_DISPLAY_SERVERS_FOLDER, SUB_TERMINAL_SERVERS_FOLDER);
    Attach(terminalServers);
    // The end of the status statement. Together with the last argument of the call it tells the
    // runs apart: 1 and 2 for the two servers of a pair, 0 for the single list.
    const std::string status = "= TerminalServers.id";
    const auto statusRows = [](const char* name, const char* state) {
        return Rows({{{"Id", "5"}, {"Name", name}, {"Status", state}}}, {{"Id", 3}, {"Name", 1}, {"Status", 1}});
    };
    // Each query says where it runs: 1 this server only, 2 the partner.
    transport->AnswerContaining("SqlQuery", "'SyncState'\", 0, 1)", Rows({{{"Value", "Synchronized"}}}, {{"Value", 1}}));
    transport->AnswerContaining("SqlQuery", "'BrevaneHostName'\", 0, 1)", Rows({{{"Value", "north"}}}, {{"Value", 1}}));
    transport->AnswerContaining("SqlQuery", "'BrevaneHostName'\", 0, 2)", NoRows());
    // The same ts1 is Available on one server and Busy on the other, so the golden list shows
    // which block was filled from which server.
    transport->AnswerContaining("SqlQuery", status + "\", 0, 1)", statusRows("ts1", "Available"));
    transport->AnswerContaining("SqlQuery", status + "\", 0, 2)", statusRows("ts1", "Busy"));
    terminalServers.EnterTab(0, &server, &folder);
    terminalServers.FillTab(&server, &folder);
    ExpectGolden("views", "terminal-servers-status-pair", DumpList(view.GetMainList()));

    // Two blocks need both a new enough version and the Synchronized state. Version 13
    // unsynchronized and version 7 synchronized each miss one of them, so the status is asked once
    // with 0 and ts1 stands alone without headings.
    for (const auto& [version, state] : {std::pair{13, "Unsynchronized"}, {7, "Synchronized"}}) {
        SCOPED_TRACE(version);
        server.Version = version;
        transport->AnswerContaining("SqlQuery", "'SyncState'\", 0, 1)", Rows({{{"Value", state}}}, {{"Value", 1}}));
        transport->AnswerContaining("SqlQuery", status + "\", 0, 0)", statusRows("ts1", "Available"));
        terminalServers.FillTab(&server, &folder);
        EXPECT_EQ(Column(0), std::vector<std::string>{"ts1"});
    }
}

TEST_F(SummaryPagesTest, TheTerminalServersSummaryCellByCell)
{
    folder.SetFolder("Terminal Servers", KIND_DISPLAY_SERVERS_FOLDER, SUB_TERMINAL_SERVERS_FOLDER);
    Attach(terminalServers);
    terminalServers.EnterTab(0, &server, &folder);
    // Scripted after tab 0 was entered, so it is there for tab 1. The up-time of 90061 seconds is
    // one day, one hour, one minute and one second, and ts2 leaves most cells empty to show how
    // missing values read.
    transport->Answer("SqlQuery", Rows({{{"id", "5"}, {"name", "ts1"}, {"LoadBalanced", "1"}, {"ProcessTime", "7.5"},
                                         {"UpTime", "90061"}, {"OS", "Windows Server"}, {"FreePhysicalMemory", "1024"},
                                         {"TotalPhysicalMemory", "4096"}},
                                        {{"id", "6"}, {"name", "ts2"}, {"LoadBalanced", "0"}}},
                                       {{"id", 3}, {"name", 1}, {"LoadBalanced", 3}, {"ProcessTime", 6}, {"UpTime", 3},
                                        {"OS", 1}, {"FreePhysicalMemory", 6}, {"TotalPhysicalMemory", 6}}));
    terminalServers.SelectTab(1, &server, &folder);
    terminalServers.FillTab(&server, &folder);
    ExpectGolden("views", "terminal-servers-summary", DumpList(view.GetMainList()));
}

TEST_F(SummaryPagesTest, EachTabRegistersForItsTablesWhileShown)
{
    folder.SetFolder("Terminal Servers", KIND_DISPLAY_SERVERS_FOLDER, SUB_TERMINAL_SERVERS_FOLDER);
    Attach(terminalServers);
    transport->Answer("SqlQuery", NoRows(), -1);
    transport->Answer("HistorySqlQuery", NoRows(), -1);
    transport->ClearCalls();
    terminalServers.EnterTab(0, &server, &folder);
    // Tab 0 comes up twice, at the start and at the end, to show that its registration is renewed
    // after it was given up.
    for (int tab : {1, 2, 0}) terminalServers.SelectTab(tab, &server, &folder);
    terminalServers.SelectTab(-1, &server, &folder);
    // On a change of tab the old tables are unregistered before the new ones are registered. Tab 1
    // watches two tables, which are registered and released in the same order.
    const std::vector<std::string> expected = {
        "RegisterForCallbacks(\"EvenloadStatus\", 3)",         "UnregisterForCallbacks(\"EvenloadStatus\", 3)",
        "RegisterForCallbacks(\"TerminalServerProcessors\", 3)", "RegisterForCallbacks(\"TerminalServerOSStats\", 3)",
        "UnregisterForCallbacks(\"TerminalServerProcessors\", 3)", "UnregisterForCallbacks(\"TerminalServerOSStats\", 3)",
        "RegisterForCallbacks(\"EventHistory\", 3)",           "UnregisterForCallbacks(\"EventHistory\", 3)",
        "RegisterForCallbacks(\"EvenloadStatus\", 3)",         "UnregisterForCallbacks(\"EvenloadStatus\", 3)"};
    EXPECT_EQ(Filtered(transport->Calls(), {"RegisterForCallbacks", "UnregisterForCallbacks"}), expected);

    folder.SetFolder("Terminals", KIND_TERMINALS_FOLDER, 0);
    Attach(terminals);
    transport->ClearCalls();
    terminals.EnterTab(0, &server, &folder);
    terminals.SelectTab(1, &server, &folder);
    // The event log tab refreshes every 5000, the summary tab every 15000. The summary registers
    // for no table, which is why the list expected below holds the event log's pair alone.
    EXPECT_EQ(terminals.GetRefreshInterval(), 5000u);
    terminals.FillTab(&server, &folder);
    terminals.SelectTab(-1, &server, &folder);
    EXPECT_EQ(Filtered(transport->Calls(), {"RegisterForCallbacks", "UnregisterForCallbacks"}),
              (std::vector<std::string>{"RegisterForCallbacks(\"EventHistory\", 3)", "UnregisterForCallbacks(\"EventHistory\", 3)"}));
    // Every terminal's events, the name first.
    const auto counts = Filtered(transport->Calls(), {"HistorySqlQuery"});
    ASSERT_FALSE(counts.empty());
    // The closing quote right after the condition proves that the statement ends there, with no
    // restriction to a single terminal.
    EXPECT_NE(counts[0].find("WHERE [objecttype]='terminal'\""), std::string::npos) << counts[0];
    EXPECT_EQ(view.GetEventLogList().GetColumnCount(), 4);
}

TEST_F(SummaryPagesTest, DisplayServersCountTerminalServersAndCameras)
{
    folder.SetFolder("Display Servers", KIND_DISPLAY_SERVERS_FOLDER, SUB_DISPLAY_SERVERS);
    Attach(displayServers);
    transport->AnswerContaining("SqlQuery", "FROM TerminalServers", Rows({{{"count", "4"}}}, {{"count", 3}}));
    transport->AnswerContaining("SqlQuery", "FROM Cameras", Rows({{{"count", "2"}}}, {{"count", 3}}));
    displayServers.EnterTab(0, &server, &folder);
    displayServers.FillTab(&server, &folder);
    ExpectGolden("views", "display-servers-summary", DumpList(view.GetMainList()));
    const auto calls = Filtered(transport->Calls(), {"SqlQuery"});
    ASSERT_FALSE(calls.empty());
    // The last statement is the camera count, which picks cameras by their Type attribute.
    EXPECT_NE(calls.back().find("[Attribute]='Type' AND [Value]='Camera'"), std::string::npos) << calls.back();

    // The event log lists terminal-server events only.
    transport->Answer("HistorySqlQuery", NoRows(), -1);
    transport->ClearCalls();
    displayServers.SelectTab(1, &server, &folder);
    displayServers.FillTab(&server, &folder);
    const auto counts = Filtered(transport->Calls(), {"HistorySqlQuery"});
    ASSERT_FALSE(counts.empty());
    EXPECT_NE(counts[0].find("[objecttype]='terminalserver'\""), std::string::npos) << counts[0];

    // Not connected: one row.
    server.SetConnected(false);
    displayServers.SelectTab(0, &server, &folder);
    displayServers.FillTab(&server, &folder);
    EXPECT_EQ(Column(0), std::vector<std::string>{"Status"});
    EXPECT_EQ(view.GetMainList().GetItemText(0, 1), "Not Connected");
    // TearDown still leaves the tabs on this server, so it is connected again first.
    server.SetConnected(true);
}

}  // namespace
