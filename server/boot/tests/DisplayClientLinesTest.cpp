/*
 * Checks the lines a display client is given for one server group, each made of the group's name,
 * a key and a value. A test changes rows in the configuration database, then Block loads the
 * tables and builds the lines from them. Overrides therefore have to be inserted before the Block
 * call that should show them.
 */
#include "ConfigurationFixture.h"
#include "DisplayClientLines.h"
#include "ServerTableSet.h"
#include "StringArrayEx.h"

#include <gtest/gtest.h>

namespace {

class DisplayClientLinesTest : public ConfigurationFixture
{
protected:
    // The tables are loaded anew on each call, so a test can change rows between two calls and
    // compare. The owner is the object whose overrides apply, and the supplier is the one whose
    // overrides are applied after them.
    std::vector<std::string> Block(int64_t groupId, bool keepQuotes = true, int64_t ownerId = 100,
                                   int64_t supplierId = 100)
    {
        ServerTableSet tables;
        tables.Load(config, "User", ownerId, supplierId);
        CStringArrayEx lines;
        AddDisplayClientConfiguration(config, groupId, tables, false, lines, keepQuotes);
        return {lines.begin(), lines.end()};
    }
    // The texts go into the statement as they stand, so an attribute or value must not contain an
    // apostrophe.
    void Override(int64_t objectId, int64_t groupId, const std::string& attribute, const std::string& value)
    {
        Exec("Insert into ConfigurationOverride (ObjectId, ObjectType, OverrideObjectType, OverrideObjectId, "
             "Attribute, Value) values (" +
             std::to_string(objectId) + ", 'User', 'TerminalServerGroup', " + std::to_string(groupId) + ", '" +
             attribute + "', '" + value + "')");
    }
    static bool Has(const std::vector<std::string>& lines, const std::string& line)
    {
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }
};

TEST_F(DisplayClientLinesTest, GroupTypesGiveTheirConnectionLines)
{
    const auto shadow = Block(11);
    EXPECT_EQ(shadow.front(), "Shadow_ICASERVER='T1;T2'");
    EXPECT_TRUE(Has(shadow, "Shadow_CONNTYPE='VNC'"));
    EXPECT_EQ(shadow.back(), "Shadow_SHADOW_VIEW_ONLY='YES'");

    const auto cameras = Block(12);
    EXPECT_EQ(cameras.front(), "Line__Cams_ICASERVER='10.0.0.5'");
    EXPECT_TRUE(Has(cameras, "Line__Cams_CONNTYPE='CAM'"));
    EXPECT_EQ(cameras.back(), "Line__Cams_TILE_ALLOWED='NO'");

    // A group id that does not exist gives no lines rather than an error.
    EXPECT_TRUE(Block(99).empty());
}

TEST_F(DisplayClientLinesTest, LoadOrderPutsUnloadedBeforeLoadedAndMarkedLast)
{
    EXPECT_EQ(Block(10).front(), "Bay_1_ICASERVER='10.0.0.5;10.0.0.7;10.0.0.6'");
    Exec("Delete from EvenloadLoad");
    // Equal loads keep the configured order.
    EXPECT_EQ(Block(10).front(), "Bay_1_ICASERVER='10.0.0.7;10.0.0.5;10.0.0.6'");
}

TEST_F(DisplayClientLinesTest, OverridesOfTheObjectThenOfItsGroupReplaceLinesIgnoringCase)
{
    Override(100, 10, "INITIALPROGRAMOPTIONS", "-z");
    Override(100, 10, "workdir", "E:\\own");
    Override(100, 13, "INITIALPROGRAMOPTIONS", "-z");
    Override(100, 10, "NEWKEY", "v");
    Override(300, 10, "WORKDIR", "F:\\group");
    const auto own = Block(10);
    // The program options have no line of their own but become part of INITPROG. In group 10 it
    // stays empty in spite of -z; in group 13 the -z takes the place of "-x fast".
    EXPECT_TRUE(Has(own, "Bay_1_INITPROG=''"));
    // The replaced line takes the spelling of the override, here lower case.
    EXPECT_TRUE(Has(own, "Bay_1_workdir='E:\\own'"));
    // An override that matches no line is added at the end.
    EXPECT_EQ(own.back(), "Bay_1_NEWKEY='v'");
    EXPECT_TRUE(Has(Block(13), "Lab_INITPROG='app.exe -z'"));
    // Object 100 still has its own E:\own here. The group's overrides are applied after the
    // object's, so F:\group stands.
    EXPECT_TRUE(Has(Block(10, true, 100, 300), "Bay_1_WORKDIR='F:\\group'"));
}

TEST_F(DisplayClientLinesTest, LoginBlocksLoseTheirApostrophes)
{
    const auto lines = Block(13, false);
    EXPECT_TRUE(Has(lines, "Lab_INITPROG=app.exe -x fast"));
    EXPECT_TRUE(Has(lines, "Lab_ICASERVER=10.0.0.6;"));
    for (const std::string& line : lines) EXPECT_EQ(line.find('\''), std::string::npos) << line;
}

TEST_F(DisplayClientLinesTest, WorkstationsOverrideBecomesFourAlignedLists)
{
    // The map turns a server id, type and object id into the id under which VMObject keeps the
    // properties: vm-12 on server 7 becomes 5.
    Exec("Insert into VMObjectIdMap (id, ServerId, ObjectType, ObjectId) values (5, 7, 'VirtualMachine', 'vm-12'), "
         "(6, 7, 'VirtualMachine', 'vm-13')");
    Exec("Insert into VMObject (ObjectId, Property, Value) values (5, 'Name', 'VM Twelve'), (5, 'IPAddress', "
         "'10.2.0.12'), (6, 'IPAddress', '')");
    Override(100, 10, "Workstations",
             "Workstation,10.0.0.5,Lab;VirtualMachine,7,VirtualMachine,vm-12;Workstation,10.0.0.9;"
             "VirtualMachine,7,VirtualMachine,vm-13;VirtualMachine,8,VirtualMachine,vm-12;Lone;VirtualMachine,7,x");
    const auto lines = Block(10);
    EXPECT_EQ(lines.front(), "Bay_1_ICASERVER='10.0.0.5;10.2.0.12;10.0.0.9;0.0.0.0;0.0.0.0'");
    EXPECT_TRUE(Has(lines, "Bay_1_SERVERTYPES='Workstation;VirtualWorkstation;Workstation;VirtualWorkstation;"
                           "VirtualWorkstation'"));
    EXPECT_TRUE(Has(lines, "Bay_1_SERVERIDS='10.0.0.5;7/VirtualMachine/vm-12;10.0.0.9;7/VirtualMachine/vm-13;"
                           "8/VirtualMachine/vm-12'"));
    EXPECT_EQ(lines.back(), "Bay_1_SERVERNAMES='Lab;VM Twelve;10.0.0.9;Unknown;Unknown'");
}

}  // namespace
