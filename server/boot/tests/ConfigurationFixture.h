#pragma once
// A configuration database seeded with the servers, display clients, capabilities and partner
// servers the configuration builders read, and the server-side state they ask for.
#include "ConfigDatabase.h"
#include "ConfigKeyMaps.h"
#include "ConfigurationServer.h"
#include "GroupTrees.h"

#include <fstream>
#include <initializer_list>
#include <sstream>
#include <utility>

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
    int64_t fromGroup = 0;
};

class ConfigurationFixture : public ConfigDatabase
{
protected:
    void SetUp() override
    {
        ConfigDatabase::SetUp();
        InitConfigKeyMaps();
        Exec("Insert into BrevaneConfig (id, NameServer, NameServerDomain, SearchDomain) values (1, '', 'plant.local', "
             "'plant.local')");
        Exec("Insert into SystemConfig (Property, Value) values ('ShadowPort', '5900')");
        Exec("Insert into TerminalServers (id, Name, HostName, IPAddress, Disabled) values "
             "(1, 'Server A', 'tsa', '10.0.0.5', 0), (2, 'Server B', 'tsb', '10.0.0.6', 1), "
             "(3, 'Server C', 'tsc', '10.0.0.7', 0)");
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
        Exec("Insert into EvenloadLoad (ServerId, GroupId, Load) values (3, 10, 50), (2, 10, -1)");
        Exec("Insert into OverlayOwner (OverlayId, GroupId) values (40, 10), (41, 12), (42, 10)");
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
        Exec("Insert into Permissions (objecttype, objectid, accessgroup) values ('terminal', 100, 1), "
             "('terminal', 200, 1), ('terminalservergroup', 10, 1), ('terminalservergroup', 12, 2)");
        Exec("Insert into Tree (TerminalId, ParentId) values (100, 0), (200, 0)");
        GetServerGroupTrees().Rebuild(Select("select * from tree"), CDataTable(), CDataTable());
    }
    void TearDown() override
    {
        GetServerGroupTrees().Rebuild(CDataTable(), CDataTable(), CDataTable());
        ConfigDatabase::TearDown();
    }

    static CDataTable Properties(std::initializer_list<PropertyRow> rows)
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
            table.SetString(row, "Value", property.fromGroup ? "" : property.value);
            table.SetString(row, "GroupValue", property.value);
            table.SetInt64(row, "ValueFromGroup", property.fromGroup);
        }
        return table;
    }

    // The lines a file holds, one a line, without the final line break.
    static std::vector<std::string> Golden(const std::string& name)
    {
        std::ifstream in(std::string(BOOT_GOLDEN) + "/" + name);
        EXPECT_TRUE(in) << name;
        std::vector<std::string> lines;
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        return lines;
    }

    FixtureServer server{config};
};
