// The display-client page and the display-clients summary.
#include "NodePageFixture.h"

#include "ConsoleSettings.h"
#include "HistogramCtrl.h"
#include "TerminalServerGroupView.h"
#include "TerminalServerGroupsViewPage.h"
#include "TreeIds.h"

#include <QImage>
#include <QPainter>

namespace {

using Columns = std::vector<std::pair<std::string, int>>;

// Every column of a client answer with its type code, as Rows() takes them. The list is wider than
// the default row of Client(): CitrixPubAppName or ShadowInteractive, say, are declared here but
// get a cell only when a test passes one in its changes.
const Columns kClientColumns = {
    {"Id", 3},           {"Name", 1},          {"GroupType", 1},       {"ConnType", 1},
    {"TerminalServers", 1}, {"ShadowTerminals", 1}, {"CitrixPubAppName", 1}, {"ICABrowser", 1},
    {"ICAEncryption", 1}, {"LinkedAppName", 1},  {"LinkedAppDirectory", 1}, {"LinkedAppCommandOptions", 1},
    {"LoadBalanced", 3}, {"LinkedApp", 3},     {"EnforcePrimary", 3},  {"Fallomir", 3},
    {"AllowAutoLogin", 3}, {"MaintainSession", 3}, {"StartSession", 3}, {"DisconnectInBackground", 3},
    {"AllowTile", 3},    {"IsMoveable", 3},    {"ShadowInteractive", 3}, {"CPUWeight", 6},
    {"MemoryWeight", 6}, {"SessionWeight", 6}, {"MinQueueTime", 3},    {"MaxQueueTime", 3},
    {"TargetWidth", 3},  {"TargetHeight", 3}};

// Builds a client row of the given GroupType. The Id is 9 to match the node id that Attach() below
// puts in the tree node. For Client("VNC", {{"ShadowTerminals", "42;43"}, {"ShadowInteractive",
// "1"}}) the first change replaces the default "0", and the second is appended because the default
// row has no such cell.
Row Client(const std::string& kind, Row changes = {})
{
    Row row = {{"Id", "9"},          {"Name", "Lobby"},         {"GroupType", kind},   {"ConnType", "RDP"},
               {"TerminalServers", "5;6"}, {"ShadowTerminals", "0"}, {"LoadBalanced", "1"}, {"LinkedApp", "1"},
               {"LinkedAppName", "/opt/app"}, {"CPUWeight", "1"}, {"MemoryWeight", "1"}, {"SessionWeight", "1"},
               {"MinQueueTime", "5"},   {"MaxQueueTime", "-1"},    {"TargetWidth", "1280"}, {"TargetHeight", "1024"},
               {"AllowTile", "1"}};
    // Replacing in place keeps one cell per column. If a column is named twice in the changes, the
    // later value wins.
    for (const auto& [column, value] : changes) {
        auto it = std::find_if(row.begin(), row.end(), [&](const auto& cell) { return cell.first == column; });
        if (it == row.end())
            row.emplace_back(column, value);
        else
            it->second = value;
    }
    return row;
}

// Holds both pages on the one view of the base fixture. A test attaches the page it wants, and
// TearDown() leaves the client page's tab whichever page was used.
class DisplayClientPageTest : public NodePageTest
{
protected:
    // Fixes the id at 9, the Id of the rows from Client(). This overload hides the base's
    // four-argument Attach, so the call has to be qualified.
    void Attach(RightViewPage& shown, uint32_t kind, uint32_t subKind) { NodePageTest::Attach(shown, kind, subKind, 9); }
    // The Config listing of the client row at the server version.
    std::string Config(const Row& client, int version)
    {
        // The version must be in place before the tab is entered, since the listing depends on it.
        // It stays set on the server after the call.
        server.Version = version;
        // Answers are picked by a fragment of the query text. This fragment and the next do not
        // clash: "FROM TerminalServerGroups" does not contain "FROM TerminalServers".
        transport->AnswerContaining("SqlQuery", "FROM TerminalServerGroups WHERE Id", Rows({client}, kClientColumns));
        // Ids 5 and 6 are the "5;6" of the default row's TerminalServers, so both ids have a name
        // to resolve to.
        transport->AnswerContaining("SqlQuery", "FROM TerminalServers",
                                    Rows({{{"Id", "5"}, {"Name", "ts1"}}, {{"Id", "6"}, {"Name", "ts2"}}}, {{"Id", 3}, {"Name", 1}}));
        // Terminals 42 and 43 are the ones the VNC client of the listings shadows; 7 is in none of
        // those clients' ShadowTerminals.
        transport->AnswerContaining("SqlQuery", "FROM Terminals WHERE",
                                    Rows({{{"TerminalId", "7"}, {"Value", "G"}}, {{"TerminalId", "42"}, {"Value", "T1"}},
                                          {{"TerminalId", "43"}, {"Value", "T2"}}},
                                         {{"TerminalId", 3}, {"Value", 1}}));
        // An overlay is stored as one row per attribute. These four rows share OverlayId 30 and so
        // describe a single overlay named North.
        transport->AnswerContaining("SqlQuery", "FROM OverlayOwner JOIN Overlays",
                                    Rows({{{"OverlayId", "30"}, {"Attribute", "Name"}, {"Value", "North"}},
                                          {{"OverlayId", "30"}, {"Attribute", "Custom"}, {"Value", "NO"}},
                                          {{"OverlayId", "30"}, {"Attribute", "Left"}, {"Value", "0.25"}},
                                          {{"OverlayId", "30"}, {"Attribute", "Cameras"}, {"Value", "0"}}},
                                         {{"OverlayId", 3}, {"Attribute", 1}, {"Value", 1}}));
        transport->AnswerContaining("SqlQuery", "FROM Permissions JOIN AccessGroups",
                                    Rows({{{"accessgroup", "1"}, {"Name", "Unrestricted"}}}, {{"accessgroup", 3}, {"Name", 1}}));
        // The rest (terminal names, camera names) answer empty; cleared below with the others.
        transport->Answer("SqlQuery", NoRows(), 50);
        // The sub-kind is 1 for every client, so what differs between the listings of two kinds
        // comes from the row's GroupType and other cells, not from the tree node.
        Attach(client_, KIND_DISPLAY_CLIENT, 1);
        client_.EnterTab(0, &server, &node);
        client_.FillTab(&server, &node);
        client_.LeaveTab(0, &server, &node);
        // Answers that went unused are dropped here, so that the next Config() call in the same
        // test is served its own client and not this one.
        transport->ClearAnswers();
        std::string dump;
        // The list is read after the tab was left, so this relies on LeaveTab() keeping the rows.
        // Both columns come from the same list and have equal length, which lets one index serve
        // both.
        const auto captions = Column(0);
        const auto values = Column(1);
        for (size_t row = 0; row < captions.size(); ++row) dump += "  " + captions[row] + " | " + values[row] + "\n";
        return dump;
    }
    // Leaving a tab may still query the server, so blanket empty answers replace the test's own
    // before the page is closed. The base teardown comes last because the page still needs the
    // view and the server.
    void TearDown() override
    {
        transport->ClearAnswers();
        transport->Answer("SqlQuery", NoRows(), -1);
        transport->Answer("HistorySqlQuery", NoRows(), -1);
        // Tab -1 means no tab: the page leaves the current one and drops its callback
        // registration, as RegistrationsFollowTheTabAndTheClient checks.
        client_.SelectTab(-1, &server, &node);
        NodePageTest::TearDown();
    }

    // Keeps the address of view, a member of a base class, which is therefore built before this
    // page and destroyed after it.
    TerminalServerGroupView client_{&view};
    TerminalServerGroupsViewPage summary;
};

TEST_F(DisplayClientPageTest, ListingsPerKindAndServerVersion)
{
    std::string dump;
    // Each kind with the cells that matter to it: the published application for METAFRAME, other
    // LoadBalanced and LinkedApp values for CDS, shadowed terminals for VNC. Six kinds at four
    // versions give 24 listings in one golden text, each under a heading such as "RDP version 7".
    const std::vector<std::pair<std::string, Row>> clients = {
        {"RDP", {}},
        {"METAFRAME", {{"CitrixPubAppName", "Notepad"}, {"ICABrowser", "10.1.1.1"}}},
        {"CDS", {{"LoadBalanced", "2"}, {"LinkedApp", "0"}}},
        {"VNC", {{"ShadowTerminals", "42;43"}, {"ShadowInteractive", "1"}}},
        {"CAMERA", {}},
        {"WORKSTATION", {}}};
    for (const auto& [kind, changes] : clients)
        for (int version : {7, 8, 9, 10}) dump += kind + " version " + std::to_string(version) + "\n" + Config(Client(kind, changes), version);
    ExpectGolden("views", "display-client-listings", dump);
}

// Checks the form of the query on both sides of the limit: 20 ids must still be compared one by
// one, while 25 must be asked for as a range.
TEST_F(DisplayClientPageTest, ShadowNamesComeByAnOrListUpTo20IdsAndByRangeBeyond)
{
    for (const auto& [count, fragment] : {std::pair{20, "(TerminalId = "}, std::pair{25, "TerminalId <= "}}) {
        std::string ids;
        // Ids 100 and up are not in the tree: each counts alone.
        for (int id = 0; id < count; ++id) ids += (id ? ";" : "") + std::to_string(100 + id);
        // Without this the second pass would find the query of the first pass, because the search
        // below takes the first match.
        transport->ClearCalls();
        Config(Client("VNC", {{"ShadowTerminals", ids}}), 13);
        const auto calls = Filtered(transport->Calls(), {"SqlQuery"});
        const auto names = std::find_if(calls.begin(), calls.end(),
                                        [](const std::string& call) { return call.find("FROM Terminals WHERE") != std::string::npos; });
        // A missing query has to stop the test here, since the iterator is dereferenced on the
        // next line.
        ASSERT_NE(names, calls.end());
        EXPECT_NE(names->find(fragment), std::string::npos) << *names;
    }
}

TEST_F(DisplayClientPageTest, LoadsRankKnownAscendingThenUnknownAndTheScaleFollowsTheWeights)
{
    struct Case
    {
        double a, b;
        int order;
    };
    // A negative load is unknown and sorts after a known one, so (-1, 5) gives 1 and (5, -1) gives
    // -1. Between two unknown loads the greater comes first: (-1, -2) gives -1. Swapping the
    // arguments flips the sign, which a sort depends on.
    for (const Case& c : {Case{5, 20, -1}, Case{20, 5, 1}, Case{7, 7, 0}, Case{-1, 5, 1}, Case{5, -1, -1}, Case{-1, -2, -1},
                          Case{-2, -1, 1}, Case{-1, -1, 0}})
        EXPECT_EQ(CompareLoadValues(c.a, c.b), c.order) << c.a << " " << c.b;
    struct Scale
    {
        double cpu, memory, session, maximum, step;
    };
    // The maximum is 100 times the sum of the weights plus 1, and the step is the whole part of a
    // tenth of it: weights 2, 1 and 0.5 give 351 and 35. With zero weights the maximum is 1 and
    // the step stays 0.1, as its whole part would be 0. A negative or NaN weight falls back to 300
    // and 30.
    for (const Scale& s : {Scale{1, 1, 1, 301, 30}, Scale{2, 1, 0.5, 351, 35}, Scale{0, 0, 0, 1, 0.1},
                           Scale{-5, 0, 0, 300, 30}, Scale{NAN, 1, 1, 300, 30}}) {
        const RankScale scale = RankGraphScale(s.cpu, s.memory, s.session);
        EXPECT_DOUBLE_EQ(scale.maximum, s.maximum) << s.cpu;
        EXPECT_DOUBLE_EQ(scale.step, s.step) << s.cpu;
        EXPECT_GT(scale.step, 0);
    }
}

TEST_F(DisplayClientPageTest, TheRankListsServersByLoadAndALineColourIsKeptAcrossGraphs)
{
    // A lambda because the same answers are needed twice: once for each time the rank tab is
    // opened.
    const auto answerRank = [this] {
        transport->AnswerContaining("SqlQuery", "SELECT LoadBalanced", Rows({{{"LoadBalanced", "1"}}}, {{"LoadBalanced", 3}}));
        transport->AnswerContaining("SqlQuery", "SELECT CPUWeight", Rows({{{"CPUWeight", "1"}, {"MemoryWeight", "1"}, {"SessionWeight", "1"}}},
                                                                          {{"CPUWeight", 6}, {"MemoryWeight", 6}, {"SessionWeight", 6}}));
        // The rows arrive as ts1, ts2, ts3 with loads 20, -1 and 5, so the expected order ts3,
        // ts1, ts2 can only come from sorting. Only ts1 has a usable time stamp, since that of ts3
        // is NaN.
        const std::string loads = Rows({{{"ServerId", "5"}, {"Load", "20"}, {"Server", "ts1"}, {"TimeStamp", Bits(46000.5)}},
                                        {{"ServerId", "6"}, {"Load", "-1"}, {"Server", "ts2"}, {"TimeStamp", "0"}},
                                        {{"ServerId", "7"}, {"Load", "5"}, {"Server", "ts3"}, {"TimeStamp", Bits(NAN)}}},
                                       {{"ServerId", 3}, {"Load", 1}, {"Server", 1}, {"TimeStamp", 3}});
        transport->AnswerContaining("SqlQuery", "FROM EvenloadLoad", loads, 2);
        transport->Answer("HistorySqlQuery", NoRows(), -1);
    };
    Attach(client_, KIND_DISPLAY_CLIENT, 1);
    answerRank();
    // The page is entered on its first tab and then switched to the rank tab, the way a user gets
    // there.
    client_.EnterTab(0, &server, &node);
    client_.SelectTab(1, &server, &node);
    client_.FillTab(&server, &node);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"ts3", "ts1", "ts2"}));
    EXPECT_EQ(Column(1), (std::vector<std::string>{"5", "20", "Unknown"}));
    ASSERT_NE(client_.GetRankGraph(), nullptr);
    CDataSeries* ts1 = client_.GetRankGraph()->FindSeries("ts1");
    ASSERT_NE(ts1, nullptr);
    EXPECT_EQ(ts1->GetPoints().size(), 1u);
    EXPECT_EQ(client_.GetRankGraph()->FindSeries("ts3")->GetPoints().size(), 0u) << "a stamp of no date adds no point";
    // The new colour lives only in the series until the tab is left. Selecting tab 0 drops the
    // graph and writes the colour to the profile under the server's name, so ts1 is not used after
    // that.
    ts1->SetColor(RGB(1, 2, 3));
    client_.SelectTab(0, &server, &node);
    EXPECT_EQ(client_.GetRankGraph(), nullptr);
    // The default of 0 differs from the colour set, so a missing profile entry fails here.
    EXPECT_EQ(GetProfileInt("GraphSettings", "TerminalServerLineColor_ts1", 0), int(RGB(1, 2, 3)));
    transport->ClearAnswers();
    answerRank();
    client_.SelectTab(1, &server, &node);
    client_.FillTab(&server, &node);
    ASSERT_NE(client_.GetRankGraph(), nullptr);
    // This graph is a new one, so the colour can only have come back through the profile.
    EXPECT_EQ(client_.GetRankGraph()->FindSeries("ts1")->GetColor(), RGB(1, 2, 3));
}

TEST_F(DisplayClientPageTest, TheRankTabPrintsItsGraph)
{
    Attach(client_, KIND_DISPLAY_CLIENT, 1);
    transport->AnswerContaining("SqlQuery", "SELECT LoadBalanced", Rows({{{"LoadBalanced", "1"}}}, {{"LoadBalanced", 3}}));
    transport->AnswerContaining("SqlQuery", "SELECT CPUWeight", Rows({{{"CPUWeight", "1"}, {"MemoryWeight", "1"}, {"SessionWeight", "1"}}},
                                                                      {{"CPUWeight", 6}, {"MemoryWeight", 6}, {"SessionWeight", 6}}));
    transport->AnswerContaining("SqlQuery", "FROM EvenloadLoad",
                                Rows({{{"ServerId", "5"}, {"Load", "20"}, {"Server", "ts1"}, {"TimeStamp", Bits(46000.5)}}},
                                     {{"ServerId", 3}, {"Load", 1}, {"Server", 1}, {"TimeStamp", 3}}),
                                2);
    transport->Answer("HistorySqlQuery", NoRows(), -1);
    client_.EnterTab(0, &server, &node);
    client_.SelectTab(1, &server, &node);
    client_.FillTab(&server, &node);
    ASSERT_NE(client_.GetRankGraph(), nullptr);
    // A recognisable title, compared again after printing to show that drawing the page leaves the
    // graph on screen with its own title.
    client_.GetRankGraph()->SetTitle("screen", false);

    // A new QImage has undefined pixels, so the sheet is filled with white first. Any pixel of
    // another colour then counts as drawn.
    QImage sheet(600, 800, QImage::Format_RGB32);
    sheet.fill(Qt::white);
    QPainter painter(&sheet);
    CPrintInfo info;
    // The host draws the page itself when the page's print answers -1.
    EXPECT_EQ(client_.OnPrint(painter, info), -1);
    client_.OnDraw(painter);
    // Painting has to be finished before the pixels of the sheet are read.
    painter.end();
    bool drawn = false;
    // Both loops also test the flag, so the scan stops at the first pixel that is not white.
    for (int y = 0; y < sheet.height() && !drawn; ++y)
        for (int x = 0; x < sheet.width() && !drawn; ++x) drawn = sheet.pixel(x, y) != QColor(Qt::white).rgb();
    EXPECT_TRUE(drawn) << "the graph is on the page";
    EXPECT_EQ(client_.GetRankGraph()->GetTitle(), "screen");
}

TEST_F(DisplayClientPageTest, RegistrationsFollowTheTabAndTheClient)
{
    Attach(client_, KIND_DISPLAY_CLIENT, 1);
    transport->Answer("SqlQuery", NoRows(), -1);
    // Drops the calls made while attaching, so that the list compared below starts with
    // EnterTab().
    transport->ClearCalls();
    client_.EnterTab(0, &server, &node);
    // The same node with another id, which stands for the user moving to a second client while the
    // page stays open.
    TREEITEMDATA other = node;
    other.Id = 10;
    // The first refresh sees a new id and registers again; the second sees the same id and must
    // add no call.
    client_.RefreshTab(0, &server, &other);
    client_.RefreshTab(0, &server, &other);
    client_.SelectTab(1, &server, &other);
    client_.SelectTab(-1, &server, &other);
    // Entering registers EvenloadStatus, the first refresh drops and renews it, tab 1 swaps it for
    // EvenloadLoad and tab -1 drops that. This makes six calls, with each registration undone
    // before the next one.
    EXPECT_EQ(Filtered(transport->Calls(), {"RegisterForCallbacks", "UnregisterForCallbacks"}),
              (std::vector<std::string>{"RegisterForCallbacks(\"EvenloadStatus\", 3)", "UnregisterForCallbacks(\"EvenloadStatus\", 3)",
                                        "RegisterForCallbacks(\"EvenloadStatus\", 3)", "UnregisterForCallbacks(\"EvenloadStatus\", 3)",
                                        "RegisterForCallbacks(\"EvenloadLoad\", 3)", "UnregisterForCallbacks(\"EvenloadLoad\", 3)"}));
    // A camera client has only "Config" and comes back to it.
    node.SubKind = 4;
    client_.SetupTabs(view.GetTabs(), &node);
    EXPECT_EQ(view.GetTabs().count(), 1);
    EXPECT_EQ(client_.GetCurrentTab(), 0);
}

TEST_F(DisplayClientPageTest, TheSummaryCountsEachKindForItsFolder)
{
    // One client of each of five kinds. They share Id 9, so the summary has to count rows and not
    // distinct ids. The camera keeps the default LoadBalanced of 1, and only the RDP client keeps
    // both flags.
    const std::string clients = Rows({Client("RDP"), Client("CDS", {{"LoadBalanced", "0"}, {"LinkedApp", "0"}}),
                                      Client("VNC", {{"LoadBalanced", "0"}, {"LinkedApp", "0"}}),
                                      Client("WORKSTATION", {{"LoadBalanced", "0"}, {"LinkedApp", "0"}}),
                                      Client("CAMERA", {{"LinkedApp", "0"}})},
                                     kClientColumns);
    std::string dump;
    // Each folder gets the same five clients, so the differences between the summaries come from
    // the sub-kind alone.
    for (uint32_t subKind : {0u, 1u, 2u, 4u, 8u}) {
        transport->AnswerContaining("SqlQuery", "TerminalServerGroups", clients);
        Attach(summary, KIND_DISPLAY_CLIENTS_FOLDER, subKind);
        summary.EnterTab(0, &server, &node);
        summary.FillTab(&server, &node);
        const auto captions = Column(0);
        const auto values = Column(1);
        for (size_t row = 0; row < captions.size(); ++row) dump += captions[row] + " | " + values[row] + "\n";
        // The tab is left before the next pass attaches the page to another folder, and after the
        // rows were read.
        summary.SelectTab(-1, &server, &node);
    }
    ExpectGolden("views", "display-clients-summary", dump);
}

} // namespace
