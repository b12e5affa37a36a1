/*
 * Builds the data of one imaginary plant, serves it through a scripted transport, and gives tests
 * the means to change it and read back what was asked. PlantTables keys each answer by a piece of
 * the request that reads it; Script turns that map into transport answers, and Connect brings the
 * server up on them. Changes then go in through Inject, which fires them as a server event and
 * pumps the Qt queue so that the view has handled them on return. The transport pointer is null
 * until Connect, so calls that use it must come after. RowsText and Requests work in the other
 * direction and make recorded calls readable.
 */
#include "TreeFixture.h"

#include "Server.h"
#include "TransportCall.h"
#include "TreeDump.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

ChangeRow Row(const std::string& table, int64_t rowkey, const std::string& operation, std::vector<std::string> data)
{
    return ChangeRow(table, rowkey, operation, std::move(data));
}

// Matching lines keep their order and each gets a newline, even a last line that had none:
// "a1\nb\na2" searched for "a" gives "a1\na2\n".
std::string Lines(const std::string& dump, const std::string& text)
{
    std::string kept;
    size_t start = 0;
    while (start < dump.size()) {
        const size_t end = dump.find('\n', start);
        const std::string line = dump.substr(start, end - start);
        if (line.find(text) != std::string::npos) kept += line + "\n";
        if (end == std::string::npos) break;
        start = end + 1;
    }
    return kept;
}

// Columns are separated by spaces and each row ends in a semicolon, as in "Id=2 State=UP;". Type 1
// is read as text, type 7 as a blob, and the remaining types as integers.
std::string RowsText(const CDataTable& table)
{
    std::string text;
    for (int64_t row = 0; row < table.GetRowCount(); ++row) {
        for (int64_t column = 0; column < table.GetColumnCount(); ++column) {
            text += (column ? " " : "") + table.GetColumnName(column) + "=";
            const int type = table.GetColumnTypeAt(column);
            if (type == 1) {
                text += table.GetStringAt(row, column);
            } else if (type == 7) {
                // A parameter table travels as its byte stream: shown as its rows.
                const CBlob blob = table.GetBlobAt(row, column);
                CDataTable inner;
                // A blob that parses as a table is expanded in braces by the same function, so
                // nested tables work too. Otherwise only its length is shown.
                if (inner.FromBuffer(std::string(blob.GetBytes())) == 0)
                    text += "{" + RowsText(inner) + "}";
                else
                    text += "<" + std::to_string(blob.GetLength()) + " bytes>";
            } else {
                text += std::to_string(table.GetInt64At(row, column));
            }
        }
        text += ";";
    }
    return text;
}

std::vector<std::string> Requests(CScriptedTransport& transport, const std::string& procedure)
{
    // A recorded call reads execute("name", "bytes"). Matching the head at position 0 picks the
    // procedure, and what follows, less the closing parenthesis, is the quoted table, which is
    // unquoted and then parsed.
    const std::string head = "execute(\"" + procedure + "\", ";
    std::vector<std::string> requests;
    for (const std::string& call : transport.Calls()) {
        if (call.rfind(head, 0) != 0) continue;
        std::string bytes;
        // A failed expectation does not stop the loop, so the result still has one entry for each
        // matching call.
        EXPECT_TRUE(COutValue("in", &bytes).Parse(call.substr(head.size(), call.size() - head.size() - 1))) << call;
        CDataTable table;
        EXPECT_EQ(table.FromBuffer(bytes), 0);
        requests.push_back(RowsText(table));
    }
    return requests;
}

CDataTable MakeTable(const std::vector<std::pair<std::string, int>>& columns, const std::vector<std::vector<std::string>>& rows)
{
    CDataTable table;
    for (const auto& [name, type] : columns) table.AddColumn(name, type);
    for (const auto& values : rows) {
        const int64_t row = table.AddRows(1);
        // A row shorter than the column list leaves its last cells as AddRows made them, and
        // surplus values are dropped.
        for (size_t i = 0; i < values.size() && i < columns.size(); ++i) {
            // Type 3 cells go through std::stoll, which throws on text that does not begin with a
            // number, an empty string included. Other types are stored as text.
            if (columns[i].second == 3)
                table.SetInt64At(row, int64_t(i), std::stoll(values[i]));
            else
                table.SetStringAt(row, int64_t(i), values[i]);
        }
    }
    return table;
}

CDataTable MakeProps(const char* idColumn, const std::vector<std::vector<std::string>>& rows)
{
    std::vector<std::vector<std::string>> full;
    // Each input row must have at least three entries. The value is written to both Value and
    // GroupValue, and the two zeros say that it neither comes from the group nor uses the group's
    // value.
    for (const auto& row : rows) full.push_back({row[0], row[1], row[2], row[2], "0", "0"});
    return MakeTable({{idColumn, 3}, {"Attribute", 1}, {"Value", 1}, {"GroupValue", 1}, {"ValueFromGroup", 3}, {"UseGroupValue", 3}},
                     full);
}

namespace {

// The plant: a group Lobby with T1 (op logged in, display clients) and T3 (disabled, locked,
// down), T2 at the top on three terminal servers, users op and ann in Staff, cameras, overlays
// and the vCenter inventory.
std::map<std::string, CDataTable> PlantTables(int version)
{
    // The keys are matched as substrings of a request. A key that ends in a quote fits only where
    // the statement ends, which keeps the read of a whole table apart from a read with a further
    // condition, as with the two Overlays keys below.
    std::map<std::string, CDataTable> t;
    // Parent 0 is the top level. Terminals 2 and 4 lie in group 1, while 3 and 5 stand beside it.
    t["FROM Tree\""] = MakeTable({{"ParentId", 3}, {"TerminalId", 3}}, {{"0", "1"}, {"1", "2"}, {"0", "3"}, {"1", "4"}, {"0", "5"}});
    t["\"TerminalProps\""] = MakeProps("TerminalId", {{"1", "Name", "Lobby"}, {"1", "Type", "Group"}, {"1", "UseServerGroups", "YES"},
                                                      {"2", "Name", "T1"}, {"2", "Type", "Terminal"}, {"2", "UseServerGroups", "YES"},
                                                      {"2", "TerminalServerGroup", "10;11;12;13"},
                                                      {"3", "Name", "T2"}, {"3", "Type", "Terminal"}, {"3", "UseServerGroups", "NO"},
                                                      {"3", "TerminalServer", "20;21;22"},
                                                      {"4", "Name", "T3"}, {"4", "Type", "Terminal"}, {"4", "UseServerGroups", "YES"},
                                                      {"4", "TerminalServerGroup", "10"}, {"4", "Disabled", "YES"},
                                                      {"5", "Name", "Printer"}, {"5", "Type", "Printer"}});
    // Entries are separated by commas, each a group name, a colon and its members separated by
    // semicolons. Office lists two server addresses, Watch the terminal id 4 that its group
    // shadows, and Desks two workstation addresses. T2 has a bare address with no group name.
    t["WHERE Property = 'TERMINALSERVERS' OR"] =
        MakeTable({{"TerminalId", 3}, {"Property", 1}, {"Value", 1}},
                  {{"2", "TERMINALSERVERS", "Office:10.0.0.21;10.0.0.20,Watch:4,Desks:10.1.1.5;10.1.1.7"},
                   {"2", "SCREENINFO", "Office;1;2,Cams;3"}, {"2", "GROUPONTOP", "Office"},
                   {"3", "TERMINALSERVERS", "10.0.0.21"}});
    // This is a copy under a second key, as are the similar assignments below. A test that changes
    // one of them must change the other as well, or the two reads will disagree.
    t["FROM TerminalProperties WHERE (Property"] = t["WHERE Property = 'TERMINALSERVERS' OR"];
    t["LEFT JOIN TerminalProperties t2"] = MakeTable({{"TerminalId", 3}, {"Property", 1}, {"Value", 1}, {"ScreenInfo", 1}},
                                                     {{"2", "GROUPONTOP", "Office", "Office;1;2,Cams;3"}});
    // LockedBy holds a console's cookie. Script gives this console 7, so server 22 is locked by
    // itself, while the locks held by 9 on group 11, terminal 4 and object 602 belong to another
    // console.
    t["[table] = 'TerminalServers'"] = MakeTable({{"table", 1}, {"object", 1}, {"LockedBy", 3}}, {{"TerminalServers", "22", "7"}});
    t["[table] = 'TerminalServerGroups'"] = MakeTable({{"table", 1}, {"object", 1}, {"LockedBy", 3}}, {{"TerminalServerGroups", "11", "9"}});
    t["[table] = 'Terminals'"] = MakeTable({{"table", 1}, {"object", 1}, {"LockedBy", 3}}, {{"Terminals", "4", "9"}});
    t["[table] = 'Users'"] = MakeTable({{"table", 1}, {"object", 1}, {"LockedBy", 3}}, {});
    t["[table] = 'Cameras'"] = MakeTable({{"table", 1}, {"object", 1}, {"LockedBy", 3}}, {});
    t["[table] = 'VMServer'"] = MakeTable({{"table", 1}, {"object", 1}, {"LockedBy", 3}}, {});
    t["[table] = 'VMObject'"] = MakeTable({{"table", 1}, {"object", 1}, {"LockedBy", 3}}, {{"VMObject", "602", "9"}});
    // Server 22 has no row here, so the case of a server without a status is covered too.
    t["FROM EvenloadStatus"] = MakeTable({{"ServerId", 3}, {"Status", 1}}, {{"20", "OK"}, {"21", "No Login allowed"}});
    // Only T1 has a connection row; the other terminals are simply absent and not listed with some
    // other state.
    t["TerminalId AS Id, State FROM MonitorConnections"] = MakeTable({{"Id", 3}, {"State", 1}}, {{"2", "UP"}});
    t["SELECT TerminalId FROM MonitorConnections"] = MakeTable({{"TerminalId", 3}}, {{"2"}});
    t["FROM UserTree\""] = MakeTable({{"ParentId", 3}, {"UserId", 3}}, {{"0", "100"}, {"0", "101"}, {"101", "102"}});
    t["\"UserProps\""] = MakeProps("UserId", {{"100", "Name", "op"}, {"100", "Type", "User"}, {"100", "TerminalServerGroup", "10;14"},
                                              {"101", "Name", "Staff"}, {"101", "Type", "Group"},
                                              {"102", "Name", "ann"}, {"102", "Type", "User"}, {"102", "TerminalServerGroup", "11"}});
    // The user's own server list for terminal 2: the name Citrix is that of group 14, which the
    // user op has among its groups and which runs on server 20.
    t["Property = 'TERMINALSERVERS'\""] =
        MakeTable({{"UserId", 3}, {"TerminalId", 3}, {"Property", 1}, {"Value", 1}}, {{"100", "2", "TERMINALSERVERS", "Citrix:10.0.0.20"}});
    t["Property = 'TERMINALSERVERS' AND"] = t["Property = 'TERMINALSERVERS'\""];
    t["FROM UserLogin"] = MakeTable({{"TerminalId", 3}, {"UserId", 3}, {"Time", 3}}, {{"2", "100", "0"}});
    t["FROM Overlays WHERE Attribute = 'Name'\""] =
        MakeTable({{"id", 3}, {"OverlayId", 3}, {"Attribute", 1}, {"Value", 1}}, {{"1", "30", "Name", "Entry"}, {"2", "31", "Name", "Yard"}});
    t["FROM Overlays WHERE Attribute = 'Name' AND"] = t["FROM Overlays WHERE Attribute = 'Name'\""];
    // A property may occur more than once: overlay 30 shows cameras 40 and 41 through two cam_id
    // rows, of which only 40 appears among the camera tables below. Overlay 31 is there but not
    // visible.
    t["OverlayStatus.OverlayId\""] = MakeTable(
        {{"TerminalId", 3}, {"OverlayId", 3}, {"Property", 1}, {"Value", 1}, {"GroupId", 3}},
        {{"2", "30", "visible", "1", "12"}, {"2", "30", "cam_id", "40", "12"}, {"2", "30", "cam_id", "41", "12"}, {"2", "31", "visible", "0", "12"}});
    t["OverlayStatus.OverlayId WHERE"] = t["OverlayStatus.OverlayId\""];
    t["FROM OverlayOwner\""] = MakeTable({{"OverlayId", 3}, {"GroupId", 3}}, {{"30", "12"}, {"31", "12"}});
    t["FROM TerminalServers\""] = MakeTable({{"id", 3}, {"Name", 1}, {"Type", 1}, {"IPAddress", 1}, {"Disabled", 3}},
                                            {{"20", "ts-a", "PhysicalServer", "10.0.0.20", "0"},
                                             {"21", "ts-b", "PhysicalServer", "10.0.0.21", "0"},
                                             {"22", "vs-c", "VirtualServer", "10.0.0.22", "1"}});
    std::vector<std::vector<std::string>> groups = {{"10", "Office", "RDP", "20;21", "", ""},
                                                    {"11", "Watch", "VNC", "", "4", ""},
                                                    {"12", "Cams", "CAMERA", "", "", ""},
                                                    {"14", "Citrix", "METAFRAME", "20", "", "Excel"}};
    // T1 names group 13 whatever the version, so below 13 its property refers to a group that has
    // no row.
    if (version >= 13) groups.push_back({"13", "Desks", "WORKSTATION", "", "", ""});
    t["FROM TerminalServerGroups\""] = MakeTable(
        {{"id", 3}, {"Name", 1}, {"GroupType", 1}, {"TerminalServers", 1}, {"ShadowTerminals", 1}, {"CitrixPubAppName", 1}}, groups);
    t["FROM BrevaneConfig\""] = MakeTable({{"id", 3}, {"NameServer", 1}}, {{"1", ""}});
    t["FROM UnknownTerminals"] = MakeTable({{"Mac", 1}, {"Model", 1}}, {});
    // The hierarchy caches are read whatever the version.
    t["FROM CameraTree\""] = MakeTable({{"ParentId", 3}, {"CameraId", 3}}, {});
    t["FROM VMObjectTree\""] = MakeTable({{"ParentId", 3}, {"ObjectId", 3}}, {});
    // Replaces the empty camera tree set just above, so this block has to stay after it. Camera 40
    // then lies in camera group 50.
    if (version >= 12) {
        t["FROM CameraTree\""] = MakeTable({{"ParentId", 3}, {"CameraId", 3}}, {{"0", "50"}, {"50", "40"}});
        t["FROM Cameras WHERE"] = MakeTable({{"CameraId", 3}, {"Attribute", 1}, {"Value", 1}},
                                            {{"40", "Type", "Camera"}, {"40", "Name", "Gate"}, {"50", "Type", "Group"}, {"50", "Name", "Outdoor"}});
        t["FROM CameraStatus\""] =
            MakeTable({{"TerminalId", 3}, {"CameraId", 3}, {"Property", 1}, {"Value", 1}}, {{"2", "40", "state", "1"}});
        t["FROM CameraStatus WHERE"] = t["FROM CameraStatus\""];
    }
    if (version >= 13) {
        // The hierarchy is 600, then 601, then 602, then the machine 500, with 603 as a second
        // child of 601. It too replaces an empty table set earlier.
        t["FROM VMObjectTree\""] =
            MakeTable({{"ParentId", 3}, {"ObjectId", 3}}, {{"0", "600"}, {"600", "601"}, {"601", "602"}, {"602", "500"}, {"601", "603"}});
        t["FROM VMServer WHERE"] = MakeTable({{"ServerId", 3}, {"Attribute", 1}, {"Value", 1}}, {{"1", "Name", "vc-main"}});
        // The Name of the vCenter node 600 is "1", which is the ServerId of the row above that
        // holds the readable name vc-main. The other nodes carry their own names.
        t["FROM VMObject WHERE"] = MakeTable({{"ObjectId", 3}, {"Property", 1}, {"Value", 1}},
                                             {{"600", "Type", "VCenter"}, {"600", "Name", "1"},
                                              {"601", "Type", "Datacenter"}, {"601", "Name", "DC-East"},
                                              {"602", "Type", "Folder"}, {"602", "Name", "Kiosks"},
                                              {"500", "Type", "VirtualMachine"}, {"500", "Name", "Kiosk VM"},
                                              {"500", "PowerState", "poweredOn"},
                                              {"603", "Type", "Widget"}, {"603", "Name", "Odd"}});
        t["FROM VMServerStatus"] = MakeTable({{"VMServerId", 3}, {"Property", 1}, {"Value", 1}}, {{"1", "State", "1"}});
        t["Attribute = 'Workstations'\""] = MakeTable(
            {{"id", 3}, {"ObjectId", 3}, {"ObjectType", 1}, {"OverrideObjectType", 1}, {"OverrideObjectId", 3}, {"Attribute", 1}, {"Value", 1}},
            {{"1", "2", "Terminal", "TerminalServerGroup", "13", "Workstations",
              "PhysicalMachine,10.1.1.5,desk-5;PhysicalMachine,10.1.1.6;VirtualMachine,1,VirtualMachine,vm-7;VirtualMachine,1,x"}});
        t["FROM ConfigurationOverride WHERE id ="] = t["Attribute = 'Workstations'\""];
        t["Attribute = 'Workstations' AND"] = t["Attribute = 'Workstations'\""];
        t["FROM VMObjectIdMap\""] = MakeTable({{"id", 3}, {"ServerId", 1}, {"ObjectType", 1}, {"ObjectId", 1}},
                                              {{"500", "1", "VirtualMachine", "vm-7"}});
        t["FROM VMObjectIdMap WHERE"] = t["FROM VMObjectIdMap\""];
        t["VMObjectIdMap.*"] = MakeTable({{"id", 3}, {"ServerId", 1}, {"IPAddress", 1}}, {{"500", "1", "10.1.1.7"}});
    }
    return t;
}

}  // namespace

std::vector<std::string> AdministratorRights()
{
    return {"Connect", "Shadow", "Interactive Shadow", "Reset Sessions", "Kill Processes", "Reboot Terminal Servers",
            "Connect To Terminal Servers", "Logoff Sentrel Users", "Brevane Administration", "Create Terminals",
            "Create Users", "Create Application Groups", "Create Terminal Servers", "Edit Terminals", "Edit Users",
            "Edit Application Groups", "Edit Terminal Servers", "Install Files", "Calibrate Touchscreens",
            "Reboot Terminals", "Restart Terminals", "Schedule Events", "Allow Printing", "Create Cameras", "Edit Cameras",
            "View Cameras", "Create VMWare", "Edit VMWare", "VMWare Operations"};
}

// The view keeps working with servers and document, so both are declared ahead of it in the class
// and exist by the time it is built. The tables are filled from the version here, but nothing
// reaches a transport until Connect.
CTreeFixture::CTreeFixture(int version_, bool showOnlyConnected, std::vector<std::string> rights_)
    : version(version_), rights(std::move(rights_)), tables(PlantTables(version_)),
      view(std::make_unique<CLeftView>(servers, document))
{
    view->resize(400, 600);
    view->ShowOnlyConnected = showOnlyConnected;
}

CTreeFixture::~CTreeFixture()
{
    // The order matters: the view goes first because it uses the other two, then the document lets
    // go of its server, and only then are the servers destroyed.
    view.reset();
    document.SetServer(nullptr);
    servers.RemoveAll();
}

// The table travels as quoted bytes. A procedure call returns them under result, while a query
// returns them under results behind a retcode of 0, so the method decides the form of the answer.
void CTreeFixture::Answer(const std::string& fragment, const CDataTable& table, const char* method)
{
    std::string bytes;
    table.ToBuffer(bytes);
    transport->AnswerContaining(method, fragment, std::string(method) == "execute" ? "0 result=" + QuoteText(bytes) : "0 retcode=0 results=" + QuoteText(bytes), -1);
}

void CTreeFixture::Script()
{
    // Starting from nothing keeps answers of tables that a test has since removed from lingering.
    // It also drops whatever was added by Answer or AnswerLocks, so those calls have to be
    // repeated after Script.
    transport->ForgetAllAnswers();
    transport->Answer("Open", "0");
    transport->Answer("Logon", "0");
    transport->Answer("Version", "0 version=" + std::to_string(version), -1);
    transport->Answer("Events", "0 cookie=7");
    transport->Answer("GetComUserName", "0 username=\"admin\"");
    transport->Answer("Unadvise", "0", -1);
    std::vector<std::string> quoted;
    for (const std::string& right : rights) quoted.push_back("\"" + right + "\"");
    std::string list;
    // Joins the quoted names with commas, so two rights give permissions=["Connect", "Shadow"].
    for (const std::string& q : quoted) list += (list.empty() ? "" : ", ") + q;
    transport->Answer("GetPermissions", "0 permissions=[" + list + "]", -1);
    // The two property fragments are procedure names and are answered as execute; the rest are
    // pieces of SQL text.
    for (const auto& [fragment, table] : tables)
        Answer(fragment, table, fragment == "\"TerminalProps\"" || fragment == "\"UserProps\"" ? "execute" : "SqlQuery");
}

void CTreeFixture::Connect()
{
    server = servers.AddServer("plant");
    view->AddServerName("plant");
    view->SelectServer("plant");
    // The transport must be fetched and scripted before Connect, since logon and the first reads
    // need their answers ready.
    transport = &factory.Next();
    Script();
    server->Connect("admin", "secret");
    Deliver();
}

// The rows are packed into a change table and fired as bytes, the form in which the server's event
// brings them. Deliver then lets the posted messages reach the view, so a test can dump the tree
// right afterwards.
void CTreeFixture::Inject(const std::vector<ChangeRow>& rows)
{
    std::string bytes;
    MakeChangeTable(rows).ToBuffer(bytes);
    transport->FireDBChanged(bytes);
    Deliver();
}

void CTreeFixture::Deliver()
{
    // Sends what is queued for the current thread without entering an event loop. The number of
    // rounds is fixed, so the call ends even if handlers keep posting.
    for (int i = 0; i < 3; ++i) QCoreApplication::sendPostedEvents();
}

std::string CTreeFixture::Dump() const { return DumpTree(view->GetTreeCtrl()); }

void CTreeFixture::AnswerLocks(const std::vector<std::pair<std::string, int64_t>>& heldByOther)
{
    const auto owner = [](int cookie) { return MakeTable({{"LockedBy", 3}}, {{std::to_string(cookie)}}); };
    // A query about a held object contains both this fragment and the general one below, so the
    // specific answers are registered first. For terminal 4 the fragment ends in
    // [table]='Terminals' AND [object]=4 and the answer is cookie 9; other lock queries get 7,
    // this console's own cookie.
    for (const auto& [table, id] : heldByOther)
        Answer("FROM Locks WHERE [table]='" + table + "' AND [object]=" + std::to_string(id), owner(9));
    Answer("FROM Locks WHERE", owner(7));
    transport->AnswerContaining("SqlQuery", "INTO Locks", "0 retcode=0", -1);
}

std::string CTreeFixture::CallLines() const
{
    std::string lines;
    for (const std::string& call : transport->Calls()) lines += call + "\n";
    return lines;
}
