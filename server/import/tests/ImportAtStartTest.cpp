// The real server started on a scratch install folder with a generated old configuration file.
#include "OldConfigWriter.h"
#include "SampleTermcap.h"
#include "ScrambledPassword.h"
#include "ServerProcess.h"
#include "testing/TableDump.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>

namespace {

using namespace std::chrono_literals;

// Gives both input and expected value: PlantTables puts its result into the old file, and
// ServersAndDisplayClients compares the stored cell with a second call, so the same plain text
// must scramble to the same text each time.
std::string Scrambled(const std::string& plain)
{
    CScrambledPassword password;
    password.SetPlain(plain);
    return password.GetScrambled();
}

// Lets a case compare readable text where the old cell was plain and only the stored form is
// scrambled.
std::string Plain(const std::string& scrambled)
{
    CScrambledPassword password;
    password.SetScrambled(scrambled);
    return password.GetPlain();
}

// Every row of the result, cells joined with "|".
std::vector<std::string> Rows(const std::string& file, const std::string& sql)
{
    CSqlConn conn(file);
    // Failures come back as a marker row, so the caller's comparison fails and prints the reason.
    // A result without rows is an empty vector, so a caller that takes element 0 needs a query
    // sure to give a row, such as count(*).
    if (conn.Open() != SQLITE_OK) return {"<cannot open>"};
    CSqlQuery query;
    query.SetSql(sql);
    CDataTable table;
    if (query.ExecuteInto(conn, table) != SQLITE_OK) return {"<error " + query.GetErrorText() + ">"};
    Lines rows = Dump(table);
    // Dump puts one line ahead of the rows; without it, element 0 is the first row of the result.
    rows.erase(rows.begin());
    return rows;
}

// A plant with two terminal servers, a management server, two display clients, two terminal
// groups with members on both sides of their group row, modules and server settings.
std::vector<OldTable> PlantTables()
{
    // A leading "~" marks a cell that a member inherits from its group. T0 stands before its group
    // Hall, T1 and T2 after it, and TreeAndInheritance relies on that order. A row may be shorter
    // than the column list, as T2's is: OldStreamBytes fills it up with empty cells.
    return {
        {"TermServList",
         {"SERVERID", "TERMSERVNAME", "TERMSERVIP", "USERNAME", "PASSWORD", "METAFRAME"},
         {{"3", "alpha", "10.0.0.1", "admin", "plainpw", "YES"}, {"4", "beta", "10.0.0.2", "", Scrambled("s3cret"), "yes"}}},
        {"BrevaneList", {"BREVANENAME", "BREVANEIP", "USERNAME", "PASSWORD"}, {{"bv1", "10.1.0.1", "sync", "as-is"}}},
        {"TermServGroupTable",
         {"GroupId", "GroupName", "TerminalServers", "QUICKFAILOVER", "GroupType"},
         {{"1", "Line", "10.0.0.1;beta;nowhere", "YES", "RDP"}, {"2", "Office", "alpha", "NO", "METAFRAME"}}},
        {"LoadBalanceConfigTable",
         {"GroupId", "CPUWeight", "MemoryWeight", "SessionWeight", "MinQueueTime", "MaxQueueTime"},
         {{"1", "2.5", "0.5", "1.5", "3", "60"}}},
        {"Terminals",
         {"Name", "TermID", "MAC", "Model", "GROUP", "ICASERVER", "USE_SERVER_GROUPS", "PUBAPP", "PASSWORD",
          "ALLOW_SHADOW", "VIDEO_MODE", "DISABLED", "NSDOMAIN", "STATE", "IPADDRESS", "BREVANE"},
         {
             {"T0", "9", "00:00:00:00:00:09", "RK", "Hall", "10.0.0.1", "NO", "METAFRAME", "plain", "~YES", "~800x600",
              "~NO", "", "UP-MARK", "10.9.9.9", "bv1"},
             {"Hall", "4", "GROUP", "GROUP", "NONE", "Line", "YES", "NO", "", "YES", "1280x1024", "YES", "plant.local"},
             {"T1", "7", "00:00:00:00:00:07", "RK", "Hall", "~Line", "~YES", "NO", Scrambled("s3cret"), "~YES",
              "640x480", "~NO", "other.local"},
             {"T2", "11", "00:00:00:00:00:0b", "RK", "Hall", "", "NO", "NO", "", "~YES", "~1024x768", "~NO"},
             {"Solo", "20", "00:00:00:00:00:14", "RK", "NONE", "beta", "NO", "NO", "", "YES", "1024x768", "NO"},
             {"Annex", "30", "GROUP", "GROUP", "NONE", "", "~YES", "NO", "", "YES", "1024x768", "NO"},
             {"T3", "31", "00:00:00:00:00:1f", "RK", "Annex", "alpha", "~YES", "NO", "", "YES", "1024x768", "NO"},
             {"T4", "32", "00:00:00:00:00:20", "RK", "Annex", "", "~YES", "NO", "", "YES", "1024x768", "NO"},
         }},
        {"Used Modules",
         {"ModID", "TermID", "InstID", "Order", "Use"},
         {{"Audio", "20", "1", "7", "YES"},
          {"Video", "20", "2", "1", "YES"},
          {"Kiosk", "4", "3", "1", "YES"},
          {"Kiosk", "9", "3", "1", "YES"},
          {"Scan", "30", "4", "1", "YES"},
          {"Scan", "31", "4", "1", "NO"},
          {"Touch", "4", "5", "1", "YES"}}},
        {"Modules Values",
         {"TermID", "InstID", "PropName", "PropValue"},
         {{"20", "1", "Volume", "7"},
          {"4", "3", "Url", "http://kiosk"},
          {"9", "5", "Speed", "0"},
          {"4", "5", "Speed", "1"},
          {"7", "5", "Speed", "9"}}},
        {"ServerConfig",
         {"MessageTerminals", "EnableMulticast", "MulticastPort", "UnknownPassword", "AutoCreate"},
         {{"T0;Solo;T0", "NO", "1758", "letmein", "yes"}}},
    };
}

void PrepareFolder(const CScratchDir& dir, CServerProcess& server)
{
    // RunOnce passes this settings file on the command line, so a new folder has to be prepared
    // before the first run.
    server.WriteSettings("LogOutput=2\n");
    ASSERT_TRUE(WriteSampleTermcap(dir.File("termcap.db")));
}

size_t Count(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// A foreground run (its event log on standard output) until every thread has started.
void RunOnce(CServerProcess& server)
{
    const std::string started = "Starting vmware threads";
    // A second run in the same folder can find the line of the first one in the log, so the wait
    // is for one more than before, not for its mere presence.
    const size_t before = Count(server.LogText(), started);
    server.Start({"--config", server.Settings()});
    const auto end = CServerProcess::Clock::now() + TestTime(60s);
    while (Count(server.LogText(), started) == before && CServerProcess::Clock::now() < end)
        std::this_thread::sleep_for(50ms);
    // The loop ends on success and on timeout alike; this tells them apart and shows what the
    // server printed.
    ASSERT_GT(Count(server.LogText(), started), before) << server.Output();
    server.Signal(SIGINT);
    // An empty result fails here just as a nonzero exit code does. Callers query the database
    // after this, when the process that wrote it has ended.
    ASSERT_EQ(server.Wait(30s), std::optional<int>(0)) << server.Output();
}

// The folder, the server and its database are static and shared. The last case of the suite
// deletes the database and imports another file, so a case that reads the plant's data has to be
// defined before it and run in definition order.
class ImportAtStart : public ::testing::Test
{
protected:
    // One import for the whole suite: the cases below read its result.
    static void SetUpTestSuite()
    {
        // The folder comes first because the server object is built on it; TearDownTestSuite
        // releases the two in reverse.
        s_dir = std::make_unique<CScratchDir>();
        s_server = std::make_unique<CServerProcess>(*s_dir);
        PrepareFolder(*s_dir, *s_server);
        // The old file comes from a case-blind file system.
        WriteOldConfig(s_dir->File("corviskline.CFG"), OldConfigBytes(13, PlantTables()));
        // No Corviskline.db exists yet, so this start imports; ASecondStart... shows that a start
        // with a database does not.
        RunOnce(*s_server);
    }
    static void TearDownTestSuite()
    {
        s_server.reset();
        s_dir.reset();
    }

    static std::vector<std::string> Query(const std::string& sql) { return Rows(s_dir->File("Corviskline.db"), sql); }
    static std::string Attribute(int64_t terminal, const std::string& attribute, const char* column = "Value")
    {
        const auto rows = Query("select " + std::string(column) + " from Terminals where TerminalId = " +
                                std::to_string(terminal) + " and Attribute = '" + attribute + "'");
        return rows.empty() ? "<none>" : rows[0];
    }

    static std::unique_ptr<CScratchDir> s_dir;
    static std::unique_ptr<CServerProcess> s_server;
};

std::unique_ptr<CScratchDir> ImportAtStart::s_dir;
std::unique_ptr<CServerProcess> ImportAtStart::s_server;

TEST_F(ImportAtStart, ServersAndDisplayClients)
{
    // Only the exact text "YES" counts: beta's "yes" gives Metaframe 0. The old rows hold no RDP,
    // ServerUpdate or SessionMax, so 1, 8 and 50 do not come from the file.
    EXPECT_EQ(Query("select id, Name, IPAddress, Metaframe, RDP, ServerUpdate, SessionMax from TerminalServers order by id"),
              (Lines{"3|alpha|10.0.0.1|1|1|8|50", "4|beta|10.0.0.2|0|1|8|50"}));
    // A plain old password is stored scrambled, a scrambled one as it stands.
    EXPECT_EQ(Plain(Query("select Password from TerminalServers where id = 3")[0]), "plainpw");
    EXPECT_EQ(Query("select Password from TerminalServers where id = 4")[0], Scrambled("s3cret"));
    // Unlike a terminal server's password, this plain one is expected unchanged, not scrambled.
    EXPECT_EQ(Query("select Name, IPAddress, Username, Password from CorvisklineServers"),
              (Lines{"bv1|10.1.0.1|sync|as-is"}));

    // An address, a name, and an entry that names no server.
    EXPECT_EQ(Query("select id, Name, TerminalServers, GroupType, Fallomir, CPUWeight, MemoryWeight, SessionWeight, "
                    "MinQueueTime, MaxQueueTime from TerminalServerGroups order by id"),
              (Lines{"1|Line|3;4;nowhere|RDP|1|2.5|0.5|1.5|3|60", "2|Office|3|METAFRAME|0|1|1|1|0|120"}));
    // The join leaves out a group without a permission, so two rows prove that each group got one,
    // and for Unrestricted.
    EXPECT_EQ(Query("select p.objectid, a.Name from Permissions p join AccessGroups a on a.id = p.accessgroup "
                    "where p.objecttype = 'terminalservergroup' order by p.objectid"),
              (Lines{"1|Unrestricted", "2|Unrestricted"}));
}

TEST_F(ImportAtStart, TreeAndInheritance)
{
    // Each id is the old TermID plus one, and the group name turns into a parent id: T0 (9) in
    // Hall (4) gives "10|5", although T0's row comes first. Group "NONE" gives parent 0.
    EXPECT_EQ(Query("select TerminalId, ParentId from Tree order by TerminalId"),
              (Lines{"5|0", "8|5", "10|5", "12|5", "21|0", "31|0", "32|31", "33|31"}));
    EXPECT_EQ(Attribute(5, "Type"), "Group");
    EXPECT_EQ(Attribute(10, "Type"), "Terminal");
    // One for each of the eight rows in the old table, the groups Hall and Annex included.
    EXPECT_EQ(Query("select count(*) from Permissions where objecttype = 'terminal'")[0], "8");

    // Every member inherits ALLOW_SHADOW: the group imposes it, the members keep "YES".
    EXPECT_EQ(Attribute(5, "AllowShadow", "UseGroupValue"), "1");
    EXPECT_EQ(Attribute(5, "AllowInteractiveShadow", "UseGroupValue"), "1");
    // The old cell was "~YES": the mark is gone from the stored value.
    EXPECT_EQ(Attribute(10, "AllowShadow"), "YES");
    // One member has its own video mode: the group imposes nothing, the inheriting members before
    // and after the group row take its mode, the others keep theirs.
    EXPECT_EQ(Attribute(5, "VideoMode", "UseGroupValue"), "0");
    // T0's cell was "~800x600". The text behind the "~" does not count; Hall's mode replaces it.
    EXPECT_EQ(Attribute(10, "VideoMode"), "1280x1024");
    EXPECT_EQ(Attribute(12, "VideoMode"), "1280x1024");
    EXPECT_EQ(Attribute(8, "VideoMode"), "640x480");
    EXPECT_EQ(Attribute(21, "VideoMode"), "1024x768");
    // A group never imposes Disabled: its members take the value.
    EXPECT_EQ(Attribute(5, "Disabled", "UseGroupValue"), "0");
    // T0 and T1 both hold "~NO" and end with Hall's "YES".
    EXPECT_EQ(Attribute(10, "Disabled"), "YES");
    EXPECT_EQ(Attribute(8, "Disabled"), "YES");
}

TEST_F(ImportAtStart, TerminalSettings)
{
    // Servers by id without server groups; the list unchanged with them, also when inherited.
    EXPECT_EQ(Attribute(10, "TerminalServer"), "3");
    EXPECT_EQ(Attribute(10, "TerminalServerGroup"), "");
    EXPECT_EQ(Attribute(21, "TerminalServer"), "4");
    EXPECT_EQ(Attribute(8, "TerminalServerGroup"), "Line");
    EXPECT_EQ(Attribute(8, "TerminalServer"), "");
    // Every member inherits it, so the group's own "~YES" is what counts: no server groups.
    EXPECT_EQ(Attribute(32, "TerminalServer"), "3");
    // Comes from the PUBAPP cell: "METAFRAME" for T0 gives YES, "NO" for T1 gives NO.
    EXPECT_EQ(Attribute(10, "UseMetaframe"), "YES");
    EXPECT_EQ(Attribute(8, "UseMetaframe"), "NO");
    // The old cell names the server, bv1; the new one holds its id, read from the table so that
    // the case does not depend on its number.
    EXPECT_EQ(Attribute(10, "Brevanes"), Query("select id from CorvisklineServers")[0]);
    EXPECT_EQ(Plain(Attribute(10, "Password")), "plain");
    EXPECT_EQ(Plain(Attribute(8, "Password")), "s3cret");
    // State and address are not configuration.
    EXPECT_EQ(Query("select count(*) from Terminals where Value in ('UP-MARK', '10.9.9.9')")[0], "0");
    // T0's domain is empty, Hall has plant.local and T1 other.local; the one server-wide value is
    // Hall's.
    EXPECT_EQ(Query("select NameServerDomain from BrevaneConfig")[0], "plant.local");
}

// A module stays on the group row while its members agree. Kiosk remains on Hall (5). Scan is
// switched off for T3, so only T4 (33) gets it. Touch has differing settings among Hall's members,
// so it moves to T1, T0 and T2 (8, 10, 12), each with its own InstallId and its own settings.
TEST_F(ImportAtStart, ModulesAndServerSettings)
{
    // Order is counted anew by row for each terminal: Solo's Audio had 7 and Video 1, yet they
    // become 1 and 2. InstallId is numbered from 0.
    EXPECT_EQ(Query("select InstallId, ModId, TermId, [Order], Used from ConfiguredModules order by InstallId"),
              (Lines{"0|Audio|21|1|1", "1|Video|21|2|1", "2|Kiosk|5|1|1", "3|Scan|33|1|1", "4|Touch|8|1|1",
                     "5|Touch|10|1|1", "6|Touch|12|1|1"}));
    // A member's value wins only when its row comes after the group's.
    EXPECT_EQ(Query("select InstallId, TermId, PropertyName, PropertyValue from ModuleSettings order by InstallId"),
              (Lines{"0|21|Volume|7", "2|5|Url|http://kiosk", "4|8|Speed|9", "5|10|Speed|1", "6|12|Speed|1"}));

    // The import has to fill the existing configuration row, not add a second one.
    EXPECT_EQ(Query("select count(*) from BrevaneConfig")[0], "1");
    // AutoCreate was "yes" in small letters and so comes out as 0.
    EXPECT_EQ(Query("select EnableMulticast, MulticastPort, AutoCreate, UnknownPassword from BrevaneConfig"),
              (Lines{"0|1758|0|letmein"}));
    // The old list "T0;Solo;T0" names T0 twice; its id may appear once only. The order of the ids
    // is left open, so both are accepted.
    std::string ids = Query("select MessageTerminals from BrevaneConfig")[0];
    EXPECT_TRUE(ids == "10;21" || ids == "21;10") << ids;
}

TEST_F(ImportAtStart, ASecondStartLeavesTheFileAloneAndAServiceImportExtendsItsStartTime)
{
    // The old file's name is found whatever its case, so the first one has to go or two files
    // would match.
    std::filesystem::remove(s_dir->File("corviskline.CFG"));
    OldTable late{"Terminals", {"Name", "TermID"}, {{"Late", "90"}}};
    WriteOldConfig(s_dir->File("Corviskline.cfg"), OldConfigBytes(13, {late}));
    // What the first run printed must not count in the search for "configuration file" below.
    std::filesystem::remove(s_dir->File("stdout.txt"));
    RunOnce(*s_server);
    // The database from the first run still exists, so the new old-format file is not imported.
    EXPECT_EQ(Query("select count(*) from Terminals where Value = 'Late'")[0], "0");
    EXPECT_EQ(s_server->Output().find("configuration file"), std::string::npos) << s_server->Output();

    // Under systemd the import asks for more start time before the server is ready.
    std::filesystem::remove(s_dir->File("Corviskline.db"));
    // Drains messages left by the earlier runs: an old READY=1 would end the loop below before
    // this server is ready.
    while (s_server->NextNotify(0ms)) {
    }
    s_server->Start({"-Service", "--config", s_server->Settings()});
    bool extended = false, ready = false;
    const auto end = CServerProcess::Clock::now() + TestTime(60s);
    while (!ready && CServerProcess::Clock::now() < end) {
        const auto message = s_server->NextNotify(1000ms);
        // No message within a second is no failure; only the deadline ends the wait.
        if (!message) continue;
        // Adds up over the messages, while the loop stops at the first READY=1, so a request sent
        // after that does not count.
        extended |= message->find("EXTEND_TIMEOUT_USEC=") != std::string::npos;
        ready = message->find("READY=1") != std::string::npos;
    }
    EXPECT_TRUE(ready) << s_server->Output();
    EXPECT_TRUE(extended);
    s_server->Signal(SIGTERM);
    EXPECT_EQ(s_server->Wait(60s), std::optional<int>(0)) << s_server->Output();
    // With the database removed, the same file that was ignored above is now imported.
    EXPECT_EQ(Query("select count(*) from Terminals where Value = 'Late'")[0], "1");
}

// Stands outside the ImportAtStart suite because it needs a folder that has never held an old file
// or a database.
TEST(ImportAtStartWithoutFile, WritesOneEventAndStartsEmpty)
{
    CScratchDir dir;
    CServerProcess server(dir);
    PrepareFolder(dir, server);
    RunOnce(server);
    const std::string output = server.Output();
    const std::string event = "Unable to open configuration file '" + dir.File("Corviskline.cfg") +
                              "': there is none, as expected in a new install folder (nothing to import)\n";
    // The event text ends with its newline, so the match covers the end of the line, and it has to
    // appear exactly once.
    EXPECT_EQ(Count(output, event), 1u) << output;
    // "0" also proves that the table exists; without it Rows would return an "<error" row.
    EXPECT_EQ(Rows(dir.File("Corviskline.db"), "select count(*) from Terminals")[0], "0");
    EXPECT_EQ(Rows(dir.File("Corviskline.db"), "select count(*) from TerminalServers")[0], "0");
}

}  // namespace
