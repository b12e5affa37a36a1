/*
 * Queues the replies that a terminal or group object uses up while it is constructed, builds the
 * object, and checks that no reply is left over. Existing builds a node from given attribute rows,
 * and New builds a terminal from the defaults, with its group's rows if it has a parent. Both then
 * clear the replies and the call log, so a test sees only the calls it causes itself. A change in
 * the queries a constructor makes has to be matched in the scripts here.
 */
#pragma once
// A connected server with scripted loads of existing and new terminals and groups.
#include "GroupConfiguration.h"
#include "NodeFixtures.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"
#include "TerminalConfiguration.h"
#include "TreeItemData.h"

#include <gtest/gtest.h>

#include <memory>

// The fixture does not queue this reply; a test that needs these permissions passes it to the
// transport itself.
inline const std::string kEditRights = "0 permissions=[\"Connect\", \"Edit Terminals\", \"Create Terminals\", \"Schedule Events\"]";

// The attribute rows of a new node as "TerminalDefaults" gives them.
inline CDataTable Defaults()
{
    // The node id is -1 because a new node has none yet. Attributes with a default, such as
    // VideoMode, carry the same text as value and as group value.
    return Attributes(-1, {{1, "Name", "", ""},
                           {2, "MAC", "", ""},
                           {3, "Model", "", ""},
                           {4, "Type", "Terminal", "Terminal"},
                           {5, "VideoMode", "800x600", "800x600"},
                           {6, "UseContextKey", "YES", "YES"},
                           {7, "Brevanes", "", ""},
                           {8, "Permissions", "", ""},
                           {9, "Color", "red", "red"}});
}

class CTerminalFixture : public ::testing::Test
{
protected:
    TREEITEMDATA Item(int64_t id, const std::string& name, int kind = 4)
    {
        TREEITEMDATA item;
        item.Id = id;
        item.Name = name;
        item.Kind = uint32_t(kind);
        return item;
    }

    // Scripts the load of an existing node: its rows, no modules, empty schedule, overrides and
    // access groups.
    void ScriptLoad(const CDataTable& rows)
    {
        // The count has to equal the queries of the load, since Existing reports replies that
        // remain.
        transport.Answer("SqlQuery", "0", 8);
        transport.Answer("execute", ExecReply(rows));
        transport.Answer("execute", "0");
    }

    // T can be another node class, if it is constructed from a server pointer, a tree item and a
    // parent id; pass the matching kind with it. The caller owns the node but not the server it
    // was given, so keep the node within the test.
    template <class T = CTerminalConfiguration>
    std::unique_ptr<T> Existing(int64_t id, int64_t parent, const CDataTable& rows, int kind = 4)
    {
        ScriptLoad(rows);
        auto node = std::make_unique<T>(&server, Item(id, "T" + std::to_string(id), kind), parent);
        // A leftover means the load made fewer calls than scripted. The check does not abort, so
        // the clearing below still runs.
        EXPECT_TRUE(transport.Unused().empty());
        transport.ClearAnswers();
        transport.ClearCalls();
        return node;
    }

    // A new terminal below the parent, version 13: the group's rows, no modules.
    std::unique_ptr<CTerminalConfiguration> New(int64_t parent, const std::string& model, const CDataTable& groupRows)
    {
        transport.Answer("SqlQuery", "0", 2);
        transport.Answer("execute", ExecReply(Defaults()));
        // Without a parent the group is not loaded and groupRows is ignored; queuing these two
        // replies anyway would leave them unused.
        if (parent > 0) {
            transport.Answer("execute", ExecReply(groupRows));
            transport.Answer("execute", "0");
        }
        transport.Answer("SqlQuery", "0", 3);
        transport.Answer("SqlQuery", RowsReply(Table({"id:int", "Name", "SystemGroup:int"}, {{"1", "Unrestricted", "1"}})));
        // No rows, but the columns are still named, and they are the same four that the schema
        // reply below describes.
        transport.Answer("SqlQuery", RowsReply(Table({"id:int", "objecttype", "objectid:int", "accessgroup:int"}, {})));
        transport.Answer("SqlQuery", SchemaReply({{"id", "integer", 1}, {"objecttype", "text", 0}, {"objectid", "integer", 0},
                                                  {"accessgroup", "integer", 0}}));
        transport.Answer("SqlQuery", RowsReply(Table({"Id:int"}, {{"1"}, {"2"}})));
        transport.Answer("execute", ExecReply(Table({"Mode"}, {{"1024x768 60Hz 64K Colors"}})));
        // The constructor uses up the replies queued above, so it has to come after all of them.
        auto node = std::make_unique<CTerminalConfiguration>(&server, parent, "", model, 4);
        EXPECT_TRUE(transport.Unused().empty());
        transport.ClearAnswers();
        transport.ClearCalls();
        return node;
    }

    CScriptedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer server{"alpha", false};
    // Bound after factory and server, which it is made from; moving it above them would use them
    // before they are constructed.
    CScriptedTransport& transport = ConnectScripted(server, factory);
};
