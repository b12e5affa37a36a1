/*
 * Drives a node's module list through load, save and reorder while scripted replies stand in for
 * the server. The load and save tests queue their replies first, run one operation, compare the
 * recorded calls with a golden text and then look at the list itself. Replies under the same call
 * name are handed out in turn, so their order must follow the order in which the code asks. An
 * empty Unused() shows that no expected request was left out. The reorder test needs no server.
 */
#include "GoldenDump.h"
#include "TerminalFixture.h"

#include <gtest/gtest.h>

namespace {

class ModuleConfigurationTest : public CTerminalFixture
{
protected:
    // Order takes the value of installId, so ascending ids give modules that are already in order.
    // Modified keeps its default, which the move test relies on being false.
    static CModuleConfiguration Module(CServer* server, int32_t installId, const std::string& modId, bool fromGroup)
    {
        CModuleConfiguration module(server);
        module.InstallId = installId;
        module.ModId = modId;
        module.FromGroup = fromGroup;
        module.Used = true;
        module.Order = installId;
        return module;
    }
};

TEST_F(ModuleConfigurationTest, ANewTerminalStartsWithItsGroupsModules)
{
    auto node = Existing(12, 0, Attributes(12, {}));
    node->NewParentId = 5;
    // The rows arrive with m2 before m1, yet m1 (Order 1) must come first in the loaded list.
    transport.Answer("execute", ExecReply(Table({"InstallId:int", "ModId", "Order:int", "Use:int", "FromGroup:int"},
                                                {{"8", "m2", "2", "1", "0"}, {"7", "m1", "1", "0", "0"}})));
    transport.Answer("execute", ExecReply(Table({"PropName", "PropDesc", "PropValue", "Type", "FromGroup:int"},
                                                {{"Speed", "How fast", "9600", "integer", "1"}})));
    transport.Answer("execute", "0");
    transport.Answer("SqlQuery", RowsReply(Table({"ModId", "Description"}, {{"m1", "Printer"}, {"m2", "Scanner"}})));
    // Both count replies concern m2 alone, once by its ModId and once by its install id 8. So m2
    // gets HasProperties and HasSettings, while m1, missing from the reply, has no properties.
    transport.Answer("SqlQuery", RowsReply(Table({"ModId", "count:int"}, {{"m2", "1"}})));
    transport.Answer("SqlQuery", RowsReply(Table({"InstallId", "count:int"}, {{"8", "2"}})));
    node->ReloadModules(-1);
    EXPECT_TRUE(transport.Unused().empty());
    ExpectGolden("support", "ModulesOfANewTerminal.txt", Readable(transport.Calls()));
    ASSERT_EQ(node->Modules.size(), 2u);
    const CModuleConfiguration& first = node->Modules[0];
    EXPECT_EQ(first.ModId, "m1");
    EXPECT_EQ(first.Description, "Printer");
    EXPECT_FALSE(first.HasProperties);
    EXPECT_FALSE(first.Used);
    const CModuleConfiguration& second = node->Modules[1];
    EXPECT_TRUE(second.HasProperties);
    EXPECT_TRUE(second.HasSettings);
    ASSERT_EQ(second.Properties.size(), 1u);
    EXPECT_EQ(second.Properties[0].Value, "9600");
    EXPECT_TRUE(second.Properties[0].FromGroup);
    // The reply rows carry FromGroup 0, but to the terminal they are inherited, so loading sets
    // the flag. Loading must not count as an edit either.
    for (const CModuleConfiguration& module : node->Modules) {
        EXPECT_TRUE(module.FromGroup);
        EXPECT_FALSE(module.Modified);
    }

    // At the top level there is no group to take modules from.
    transport.ClearCalls();
    // The list still holds the two modules loaded above, so this also shows that a reload empties
    // it.
    node->NewParentId = 0;
    node->ReloadModules(-1);
    EXPECT_TRUE(node->Modules.empty());
    EXPECT_TRUE(transport.Calls().empty());
}

TEST_F(ModuleConfigurationTest, SavesOfEachKindOfChange)
{
    // Both kinds get the same replies and differ in the golden text: 4 is a terminal, 2 a group.
    for (const int kind : {4, 2}) {
        SCOPED_TRACE(kind);
        auto node = Existing(12, 0, Attributes(12, {}), kind);
        // A group module changed on the terminal, a property set back to the group's value, a
        // removed module, and a group module in use that the terminal had its own row for.
        CModuleConfiguration changed = Module(&server, 5, "it's", true);
        changed.Modified = true;
        changed.Properties.push_back({"Port", "", "COM1", "string", "", false, true});
        CModuleConfiguration reset = Module(&server, 6, "m6", false);
        reset.Properties.push_back({"Speed", "", "9600", "integer", "", true, true});
        reset.Properties.push_back({"Mode", "", "auto", "string", "", false, false});
        CModuleConfiguration removed = Module(&server, 7, "m7", false);
        removed.MarkRemoved();
        CModuleConfiguration own = Module(&server, 8, "m8", true);
        own.Modified = true;
        node->Modules.assign({changed, reset, removed, own});

        // No row is found for the first module, so the save has to insert one.
        transport.Answer("SqlQuery", RowsReply(Table({"InstallId:int"}, {})));
        CDataTable inserted = Table({"n:int"}, {});
        // The insert's reply has no rows, just the new id. The module must take it over: InstallId
        // goes from 5 to 31.
        inserted.SetLastInsertRowId(31);
        transport.Answer("SqlQuery", RowsReply(inserted));
        // The stored name is "port" while the module has "Port", so the golden text pins how a
        // difference in case is handled.
        transport.Answer("SqlQuery", RowsReply(Table({"TermId:int", "PropertyName", "PropertyValue"}, {{"12", "port", "COM2"}})));
        transport.Answer("SqlQueries", "0 retcode=0");
        transport.Answer("SqlQuery", "0");
        transport.Answer("SqlQueries", "0 retcode=0", 2);
        // Here the lookup does find a row, the terminal's own one for module 8.
        transport.Answer("SqlQuery", RowsReply(Table({"InstallId:int"}, {{"8"}})));
        transport.Answer("SqlQuery", "0");
        EXPECT_TRUE(node->Modules.Save(*node, 12));
        EXPECT_TRUE(transport.Unused().empty());
        ExpectGolden("support", kind == 4 ? "ModuleSavesOfATerminal.txt" : "ModuleSavesOfAGroup.txt", Readable(transport.Calls()));
        EXPECT_EQ(node->Modules[0].InstallId, 31);
        EXPECT_FALSE(node->Modules[1].HasSettings);
        for (const CModuleConfiguration& module : node->Modules) EXPECT_FALSE(module.Modified);
        // A removed module stays in the list after the save, still marked.
        EXPECT_TRUE(node->Modules[2].Removed);
    }
}

TEST_F(ModuleConfigurationTest, MovesStopAtTheGroupsModules)
{
    CModuleConfigurationList list;
    list.assign({Module(nullptr, 1, "a", true), Module(nullptr, 2, "b", false), Module(nullptr, 3, "c", false)});
    // Writes the ids in list order with a star after a modified module, so "ac*b" means that c was
    // moved and b was not marked.
    const auto order = [&list] {
        std::string text;
        for (const CModuleConfiguration& module : list) text += module.ModId + (module.Modified ? "*" : "");
        return text;
    };
    // b stands directly below the group's module a, so it can't go up.
    EXPECT_FALSE(list.MoveUp(list[1]));
    EXPECT_TRUE(list.MoveUp(list[2]));
    EXPECT_EQ(order(), "ac*b");
    EXPECT_TRUE(list.MoveDown(list[1]));
    EXPECT_EQ(order(), "abc*");
    // c is last again and has nowhere to go.
    EXPECT_FALSE(list.MoveDown(list[2]));
}

} // namespace
