/*
 * Fills a test configuration database and checks what one load call puts into five tables. The
 * fixture inserts servers, overrides and virtual machine rows, and the load writes to the
 * fixture's tables through a struct that refers to them. The tests then compare whole columns as
 * joined text. The two ids passed to the load select the object's own overrides and those of the
 * object that supplies its display clients.
 */
#include "ConfigDatabase.h"
#include "DataColumn.h"
#include "ServerAndOverrideTables.h"

#include <gtest/gtest.h>

namespace {

class ServerAndOverrideTablesLoad : public ConfigDatabase
{
protected:
    void SetUp() override
    {
        // The base set-up has to come first, since the inserts need its database.
        ConfigDatabase::SetUp();
        Exec("Insert into TerminalServers (id, Name, HostName, IPAddress, Disabled) values "
             "(1, 'Farm A', 'ts-a', '10.0.1.1', 0), (2, 'Farm B', 'ts-b', '10.0.1.2', 1)");
        // Id 5 occurs as both a terminal and a user, so a load that ignored the type would return
        // too many rows. The different OverrideObjectId values, 30 to 33, show which row was
        // picked.
        Exec("Insert into ConfigurationOverride (ObjectId, ObjectType, OverrideObjectType, OverrideObjectId, Attribute, "
             "Value) values (5, 'Terminal', 'TerminalServerGroup', 30, 'Fallomir', 'YES'), "
             "(2, 'Terminal', 'TerminalServerGroup', 31, 'StartSession', 'NO'), "
             "(5, 'User', 'TerminalServerGroup', 32, 'Fallomir', 'NO'), "
             "(9, 'User', 'TerminalServerGroup', 33, 'Fallomir', 'YES')");
        Exec("Insert into VMObjectIdMap (ServerId, ObjectId, ObjectType) values (1, 'vm-17', 'VirtualMachine')");
        // PowerState is the one property the load is expected to leave out.
        Exec("Insert into VMObject (ObjectId, Property, Value) values (1, 'Name', 'vm 17'), (1, 'HostName', 'vm17'), "
             "(1, 'IPAddress', '10.0.2.17'), (1, 'PowerState', 'on')");
    }
    // Joins a column in row order, such as "ts-a,ts-b"; a table without rows gives an empty
    // string.
    std::string Column(const CDataTable& table, const char* name)
    {
        std::string values;
        for (int64_t row = 0; row < table.GetRowCount(); ++row) values += (row ? "," : "") + table.GetString(row, name);
        return values;
    }
    static bool Indexed(const CDataTable& table, const char* name)
    {
        // A missing column counts as not indexed, so the check fails instead of using a null
        // pointer.
        const CDataColumn* column = table.FindColumn(name);
        return column && column->HasIndex();
    }

    CDataTable servers, groupOverrides, overrides, virtualIds, virtualObjects;
    ServerAndOverrideTables tables{servers, groupOverrides, overrides, virtualIds, virtualObjects};
};

TEST_F(ServerAndOverrideTablesLoad, ATerminalGetsItsOwnAndItsGroupsOverrides)
{
    LoadServerAndOverrideTables(config, "Terminal", 5, 2, tables);
    EXPECT_EQ(Column(servers, "Name"), "ts-a,ts-b");
    // The disabled server is loaded too, with its flag, rather than being filtered out.
    EXPECT_EQ(Column(servers, "Disabled"), "0,1");
    // The result is a row position, not an id: server 2 is in row 1.
    EXPECT_EQ(servers.FindRowInt64("Id", 2), 1);
    EXPECT_TRUE(Indexed(servers, "Id"));
    EXPECT_EQ(Column(overrides, "OverrideObjectId"), "30");
    EXPECT_EQ(Column(groupOverrides, "OverrideObjectId"), "31");
    EXPECT_TRUE(Indexed(overrides, "OverrideObjectId"));
    EXPECT_TRUE(Indexed(groupOverrides, "OverrideObjectId"));
    EXPECT_EQ(Column(virtualIds, "ObjectId"), "vm-17");
    EXPECT_EQ(Column(virtualObjects, "Property"), "Name,HostName,IPAddress");
}

TEST_F(ServerAndOverrideTablesLoad, AnObjectThatSuppliesItsOwnDisplayClientsHasNoGroupOverrides)
{
    // The old column and row show that equal ids empty the group table rather than leave it
    // untouched.
    groupOverrides.AddColumn("Stale", 1);
    groupOverrides.AddRows(1);
    LoadServerAndOverrideTables(config, "Terminal", 5, 5, tables);
    EXPECT_EQ(groupOverrides.GetRowCount(), 0);
    EXPECT_EQ(Column(overrides, "OverrideObjectId"), "30");

    // A user whose display clients come from its user group: the group's in GroupOverrides.
    LoadServerAndOverrideTables(config, "User", 5, 9, tables);
    // This second load reuses the tables, so 32 alone shows that the earlier 30 was replaced, not
    // added to.
    EXPECT_EQ(Column(overrides, "OverrideObjectId"), "32");
    EXPECT_EQ(Column(groupOverrides, "OverrideObjectId"), "33");
}

TEST_F(ServerAndOverrideTablesLoad, AnObjectTypeIsOnlyAValue)
{
    // Pasted into the SQL text, this type would close the quote and add a condition that is true
    // for any row. Taken as a value it equals no stored ObjectType, so both tables stay empty.
    LoadServerAndOverrideTables(config, "Terminal' or '1'='1", 5, 2, tables);
    EXPECT_EQ(overrides.GetRowCount(), 0);
    EXPECT_EQ(groupOverrides.GetRowCount(), 0);
}

}  // namespace
