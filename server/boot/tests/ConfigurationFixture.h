/*
 * Seeds the database that the configuration builders read and supplies the server-side answers
 * they ask for. SetUp writes the rows common to the tests, fills the key maps and builds the group
 * trees; the Seed methods add what a single terminal needs on top. Properties turns short
 * attribute lists into the table form the builders take, and Golden loads expected output to
 * compare with. Terminal 100 is Line1 and 200 is Line2, and the ids in the rows refer to each
 * other across tables, so changing one means following it through the rest. The trees live outside
 * the fixture, which is why TearDown empties them.
 */
#pragma once
// A configuration database seeded with the servers, display clients, capabilities and partner
// servers the configuration builders read, and the server-side state they ask for.
#include "ConfigDatabase.h"
#include "ConfigKeyMaps.h"
#include "ConfigurationServer.h"
#include "GroupTrees.h"
#include "testing/BuildPath.h"

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <utility>

// Answers from plain public fields, so a test can set the server's state at any point before it
// calls a builder. The database is only referenced and must outlive this object.
class FixtureServer final : public CConfigurationServer
{
public:
    explicit FixtureServer(CDBThread& db) : m_db(db) {}
    CDBThread& ConfigDB() override { return m_db; }
    bool GetAutoSync() override { return autoSync; }
    bool HasNameServer() override { return nameServer; }
    uint32_t FirmwareKernelSize() override { return kernelSize; }
    uint32_t FirmwareRamdiskSize() override { return ramdiskSize; }

    bool autoSync = false;
    bool nameServer = false;
    uint32_t kernelSize = 0;
    uint32_t ramdiskSize = 0;

private:
    CDBThread& m_db;
};

// Attribute rows as GetTerminalProperties gives them: {name, effective value[, supplying group]}.
struct PropertyRow
{
    std::string attribute;
    std::string value;
    // Zero means the terminal's own value; another number is the id of the group that supplied it.
    int64_t fromGroup = 0;
};

class ConfigurationFixture : public ConfigDatabase
{
protected:
    void SetUp() override
    {
        // The database thread must be running before the first Exec. The key maps are filled
        // directly because no listener start does it here.
        ConfigDatabase::SetUp();
        InitConfigKeyMaps();
        Exec("Insert into BrevaneConfig (id, NameServer, NameServerDomain, SearchDomain) values (1, '', 'plant.local', "
             "'plant.local')");
        Exec("Insert into SystemConfig (Property, Value) values ('ShadowPort', '5900')");
        // Server 2 is the disabled one; groups 10 and 13 both list it, so their output depends on
        // how disabled servers are treated.
        Exec("Insert into TerminalServers (id, Name, HostName, IPAddress, Disabled) values "
             "(1, 'Server A', 'tsa', '10.0.0.5', 0), (2, 'Server B', 'tsb', '10.0.0.6', 1), "
             "(3, 'Server C', 'tsc', '10.0.0.7', 0)");
        // Group 10 lists its servers as 3;1;2, so a builder that sorts them by id would show.
        // Group 13 lists server 9, which has no row. The two blanks in 'Line  Cams' are deliberate
        // input that the overlay tests expect back unchanged, and the doubled quotes store -x
        // 'fast'.
        Exec("Insert into TerminalServerGroups (id, Name, GroupType, TerminalServers, LoadBalanced, LinkedApp, "
             "LinkedAppName, LinkedAppCommandOptions, LinkedAppDirectory, ICABrowser, ICAEncryption, "
             "CitrixPubAppName, EnforcePrimary, Fallomir, MaintainSession, StartSession, ConnType, AllowAutoLogin, "
             "StickinessEnabled, DisconnectInBackground, IsMoveable, AllowTile, ShadowInteractive, ShadowTerminals) "
             "values "
             "(10, 'Bay 1', 'RDP', '3;1;2', 1, 0, '', '', 'C:\\work', '', 'Basic', '', 0, 1, 1, 1, 'RDP', 1, 1, 0, 0, 1, "
             "1, ''), "
             "(11, 'Shadow', 'VNC', '', 0, 0, '', '', '', '', '', '', 0, 0, 0, 0, 'RDP', 0, 0, 0, 1, 0, 0, 'T1;T2'), "
             "(12, 'Line  Cams', 'CAMERA', '1', 0, 0, '', '', '', '', '', '', 0, 0, 0, 0, 'RDP', 0, 0, 0, 0, 0, 1, ''), "
             "(13, 'Lab', 'WORKSTATION', '2;9', 0, 1, 'app.exe', '-x ''fast''', 'D:\\', 'b', 'None', 'Excel', 1, 0, "
             "0, 0, 'RDP', 0, 0, 1, 0, 0, 1, '')");
        // Server 1 is left without a load row although group 10 lists it, next to one positive
        // load and one of -1.
        Exec("Insert into EvenloadLoad (ServerId, GroupId, Load) values (3, 10, 50), (2, 10, -1)");
        Exec("Insert into OverlayOwner (OverlayId, GroupId) values (40, 10), (41, 12), (42, 10)");
        // VX100 has several rows for VIDEO, SERIAL and VIDEO_DRIVER, so both their choice and
        // their order matter, and its first SERIAL row is blank. The VX200 row must not turn up in
        // output for a VX100 terminal.
        Exec("Insert into TerminalCapabilities (Model, Attribute, V1, V2, V3, V4) values "
             "('VX100', 'VIDEO', 'VGA', 'mlvga', '2', '8'), "
             "('VX100', 'VIDEO', '1024x768 60Hz', 'ml1024', '4', '16'), "
             "('VX100', 'VIDEO', '1280x1024 60Hz', 'ml1280', '8', '24'), "
             "('VX100', 'SERIAL', '', '', '', ''), "
             "('VX100', 'SERIAL', '', '9600', '8', 'N'), "
             "('VX100', 'TOUCH_PORT', '', '19200', '8', 'E'), "
             "('VX100', 'VIDEO_TYPE', 'vga', '', '', ''), "
             "('VX100', 'VIDEO_DRIVER', 'vesa', '', '', ''), "
             "('VX100', 'VIDEO_DRIVER', 'other', '', '', ''), "
             "('VX200', 'VIDEO', '800x600 60Hz', 'ml800', '2', '8')");
        Exec("Insert into CorvisklineServers (id, Name, IPAddress) values (1, 'mgr-a', '10.1.0.1'), "
             "(2, 'mgr-b', '10.1.0.2')");
        Exec("Insert into AccessGroups (id, Name) values (1, 'Unrestricted'), (2, 'Line staff')");
        // Both terminals share access group 1 with server group 10. Server group 12 belongs only
        // to access group 2, which neither terminal has, and groups 11 and 13 have no permission
        // row at all.
        Exec("Insert into Permissions (objecttype, objectid, accessgroup) values ('terminal', 100, 1), "
             "('terminal', 200, 1), ('terminalservergroup', 10, 1), ('terminalservergroup', 12, 2)");
        Exec("Insert into Tree (TerminalId, ParentId) values (100, 0), (200, 0)");
        // Only the terminal tree is filled here; a test that needs cameras rebuilds with its own
        // rows in the third table.
        GetServerGroupTrees().Rebuild(Select("select * from tree"), CDataTable(), CDataTable());
    }
    void TearDown() override
    {
        // The trees are reached through a global function and outlast the fixture, so they are
        // emptied to keep one test's terminals and cameras out of the next.
        GetServerGroupTrees().Rebuild(CDataTable(), CDataTable(), CDataTable());
        ConfigDatabase::TearDown();
    }

    // Builds the table in memory without touching the database, so values need no SQL quoting.
    static CDataTable Properties(const std::vector<PropertyRow>& rows)
    {
        CDataTable table;
        table.AddColumn("Attribute", 1);
        table.AddColumn("Value", 1);
        table.AddColumn("GroupValue", 1);
        table.AddColumn("ValueFromGroup", 3);
        for (const PropertyRow& property : rows)
        {
            const int64_t row = table.AddRows(1);
            table.SetString(row, "Attribute", property.attribute);
            // An inherited value leaves Value empty and stands in GroupValue alone. {"Model",
            // "VX100", 10} becomes "", "VX100", 10, while without a group both columns hold VX100
            // and the last is 0.
            table.SetString(row, "Value", property.fromGroup ? "" : property.value);
            table.SetString(row, "GroupValue", property.value);
            table.SetInt64(row, "ValueFromGroup", property.fromGroup);
        }
        return table;
    }

    // The attributes of the terminals of the golden files.
    static std::vector<PropertyRow> Line1Attributes()
    {
        // Several values are awkward on purpose: server 1 is listed twice and server 7 has no row,
        // the program name has blanks round it, the password contains an apostrophe, and the video
        // mode is not among those seeded for VX100.
        return {{"Name", "Line1"},
                           {"MAC", "00:11:22:33:44:55"},
                           {"Model", "VX100"},
                           {"UseServerGroups", "Yes"},
                           {"TerminalServer", "1;3;1;7"},
                           {"TerminalServerGroup", "10"},
                           {"ShowSelector", "YES"},
                           {"GroupHotkeyState", "4"},
                           {"UseContextKey", "YES"},
                           {"ShowVirtualKeyboard", "YES"},
                           {"MainMenuHotkeyCode", "12"},
                           {"Brevanes", "2"},
                           {"VideoMode", "1600x1200 60Hz"},
                           {"CustomModeline", ""},
                           {"InitialProgramName", "  app.exe  "},
                           {"InitialProgramOptions", "-x"},
                           {"PublishedAppName", "Word"},
                           {"UsePublishedApp", "NO"},
                           {"NumberOfMonitors", "1"},
                           {"Password", "it's"},
                           {"SomethingUnknown", "x"}};
    }

    static std::vector<PropertyRow> Line2Attributes()
    {
        // A terminal with two monitors and two screens. Monitor 2 starts at x=1024, just where the
        // 1024 pixels of monitor 1 end. Group 10 is listed twice, and screen 2 asks for group 12,
        // with which terminal 200 shares no access group.
        return {{"Name", "Line2"},
                           {"Model", "VX100"},
                           {"UseServerGroups", "YES"},
                           {"TerminalServer", "1"},
                           {"TerminalServerGroup", "10;13;10"},
                           {"ShowSelector", "YES"},
                           {"UseContextKey", "YES"},
                           {"ShowVirtualKeyboard", "NO"},
                           {"Brevanes", ""},
                           {"VideoMode", "1024x768 60Hz"},
                           {"CustomModeline", "mycustom"},
                           {"NumberOfMonitors", "2"},
                           {"NumberOfScreens", "2"},
                           {"Screen1_XPosition", "0"},
                           {"VideoPortMapping", "2;1"},
                           {"MainMonitor", "1"},
                           {"Screen1_MainMonitor", "1"},
                           {"Screen2_MainMonitor", "2"},
                           {"Screen1_ServerGroups", "13"},
                           {"Screen2_ServerGroups", "10;12"},
                           {"Monitor1_XPosition", "0"},
                           {"Monitor1_YPosition", "0"},
                           {"Monitor1_Video", "1024x768 60Hz"},
                           {"Monitor2_XPosition", "1024"},
                           {"Monitor2_YPosition", "0"},
                           {"Monitor2_Video", "VGA"},
                           {"UsePublishedApp", "NO"},
                           {"InitialProgramName", ""},
                           {"InitialProgramOptions", ""}};
    }

    // The module configured for Line1 with its parameters.
    void SeedLine1Module()
    {
        // InstallId 17 and terminal 100 tie this row to the setting below. Port has both a
        // default, COM1, and a setting, COM2, whereas Logo has only its default.
        Exec("Insert into ConfiguredModules (InstallId, ModId, TermId) values (17, 'SCAN', 100)");
        Exec("Insert into ModuleProperties (ModId, PropertyName, DefaultValue, Type) values ('SCAN', 'Port', 'COM1', ''), "
             "('SCAN', 'Logo', 'logo.png', 'FILE')");
        Exec("Insert into ModuleSettings (TermId, InstallId, PropertyName, PropertyValue) values (100, 17, 'Port', 'COM2')");
    }
    // What Line2's lines draw on besides its attributes.
    void SeedLine2()
    {
        // Changes the row that SetUp inserted, so it has an effect only after SetUp has run.
        Exec("Update BrevaneConfig set NameServer='ns1'");
        Exec("Insert into ServerProperties (Property, Value) values ('FirmwareVersion', '7.2')");
        // The first attribute name is in lower case to exercise matching without regard to case.
        // The Workstations value separates entries with semicolons and fields with commas, and
        // mixes full entries with the short "Solo" and "VirtualMachine,7,x". The last row belongs
        // to terminal 100 and must not affect Line2.
        Exec("Insert into ConfigurationOverride (ObjectId, ObjectType, OverrideObjectType, OverrideObjectId, "
             "Attribute, Value) values "
             "(200, 'Terminal', 'TerminalServerGroup', 10, 'icaencryption', 'RC5'), "
             "(200, 'Terminal', 'TerminalServerGroup', 13, 'Workstations', "
             "'Workstation, 10.0.0.5, Lab PC;VirtualMachine,7,VirtualMachine,vm-12;Solo;VirtualMachine,7,x'), "
             "(100, 'Terminal', 'TerminalServerGroup', 10, 'ICAENCRYPTION', 'other terminal')");
        // The entry "VirtualMachine,7,VirtualMachine,vm-12" is resolved in two steps: server 7,
        // type and object id lead to id 5 here, and id 5 leads to the name, host and address in
        // VMObject.
        Exec("Insert into VMObjectIdMap (id, ServerId, ObjectType, ObjectId) values (5, 7, 'VirtualMachine', 'vm-12')");
        Exec("Insert into VMObject (ObjectId, Property, Value) values (5, 'Name', 'VM Twelve'), "
             "(5, 'HostName', 'vm12.plant'), (5, 'IPAddress', '10.2.0.12')");
        // These sizes come from the server object, not the database, and are zero unless set.
        server.kernelSize = 1000;
        server.ramdiskSize = 2000;
    }

    // The lines a file holds, one a line, without the final line break.
    static std::vector<std::string> Golden(const std::string& name)
    {
        std::ifstream in(std::string(BOOT_GOLDEN) + "/" + name);
        // A file that cannot be opened fails the test but does not stop it; the result is then an
        // empty list.
        EXPECT_TRUE(in) << name;
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    // config is a member of the base class, so it is built before this reference to it is taken
    // and destroyed after it.
    FixtureServer server{config};
};
