/*
 * Objects are built by real constructors that query the scripted server, so each loader first puts
 * in the answers, then constructs, then calls Loaded. Rows travel from AttributeRow lists through
 * UserRows into a CDataTable, which ExecReply turns into the reply. After Loaded the transport
 * holds an empty call record and just the Unadvise answer, so a test scripts its own answers
 * before it acts, and the calls it reads back are its own.
 */
#pragma once
// A connected server whose answers script the loads of new and existing users and groups.
#include "ManualClock.h"
#include "NodeFixtures.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"
#include "TreeItemData.h"
#include "UserGroupConfiguration.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <memory>

inline const std::string kUserRights = "0 permissions=[\"Connect\", \"Create Users\", \"Edit Users\"]";

// Resolved "UserProps" rows of one user or group.
inline CDataTable UserRows(int64_t user, const std::vector<AttributeRow>& rows)
{
    CDataTable table;
    // Type 3 columns are filled with SetInt64 below, type 1 columns with SetString.
    table.AddColumn("Id", 3);
    table.AddColumn("UserId", 3);
    for (const char* column : {"Attribute", "Value"}) table.AddColumn(column, 1);
    table.AddColumn("UseGroupValue", 3);
    table.AddColumn("GroupValue", 1);
    table.AddColumn("ValueFromGroup", 3);
    for (const AttributeRow& r : rows) {
        const int64_t row = table.AddRows(1);
        table.SetInt64(row, "Id", r.id);
        table.SetInt64(row, "UserId", user);
        table.SetString(row, "Attribute", r.attribute);
        table.SetString(row, "Value", r.value);
        table.SetString(row, "GroupValue", r.groupValue);
        table.SetInt64(row, "ValueFromGroup", r.fromGroup);
        table.SetInt64(row, "UseGroupValue", r.useGroup);
    }
    table.AcceptChanges();
    return table;
}

// The rows of a new user as "UserDefaults" gives them (a few of them).
inline CDataTable UserDefaultRows()
{
    // The rows belong to user -1, the id a new user keeps until its insert brings a real one.
    return UserRows(-1, {{1, "Type", "User", "User"},
                         {2, "Name", "", ""},
                         {3, "Password", "", ""},
                         {4, "CardNumber", "", ""},
                         {5, "PasswordChangeTimestamp", "0", "0"},
                         {6, "ShowSelector", "YES", "YES"},
                         {7, "Schedule", "NO", "NO"},
                         {8, "Permissions", "", ""},
                         {9, "InactivityTimeout", "120", "120"}});
}

// Answers the table_info query on Permissions; the column names match those of the rows
// ACopiedUserSavesTheSourcesValuesAndAccessGroupsAsItsOwn scripts.
inline std::string PermissionSchema()
{
    return SchemaReply({{"id", "integer", 1}, {"objecttype", "text", 0}, {"objectid", "integer", 0}, {"accessgroup", "integer", 0}});
}

class CUserFixture : public ::testing::Test
{
protected:
    // The password-change stamp is local time: the same on every machine.
    CUserFixture()
    {
        // The 1 overwrites a TZ the environment already set, and tzset makes the C library take it
        // up. This body runs after the members are built, so the server is connected by now but no
        // user is loaded yet.
        setenv("TZ", "UTC", 1);
        tzset();
    }

    void Loaded()
    {
        // The load's every-call answer goes; the connection's own stays.
        transport.ForgetAllAnswers();
        // Must follow the forgetting, which would drop it too; -1 keeps it answering however often
        // it is asked.
        transport.Answer("Unadvise", "0", -1);
        transport.ClearCalls();
    }

    // With parent 0 no group is asked for and parentRows goes unused, so an empty table will do.
    std::unique_ptr<CUserConfiguration> NewUser(int64_t parent, const CDataTable& parentRows)
    {
        transport.AnswerContaining("execute", "UserDefaults", ExecReply(UserDefaultRows()));
        if (parent > 0) transport.AnswerContaining("execute", "UserProps", ExecReply(parentRows));
        transport.Answer("SqlQuery", "0", -1);
        auto user = std::make_unique<CUserConfiguration>(&server, parent, 8192);
        Loaded();
        return user;
    }

    // The defaults are those of a user, Type "User" included; the group class itself turns that
    // into "Group". UserProps gets an empty answer even for parent 0.
    std::unique_ptr<CUserConfiguration> NewGroup(int64_t parent)
    {
        transport.AnswerContaining("execute", "UserDefaults", ExecReply(UserDefaultRows()));
        transport.AnswerContaining("execute", "UserProps", ExecReply(UserRows(parent, {})));
        transport.Answer("SqlQuery", "0", -1);
        auto group = std::make_unique<CUserGroupConfiguration>(&server, parent);
        Loaded();
        return group;
    }

    // The tree name is made from the id, so id 12 gives "U12", which is what the tests put in
    // their Name rows.
    template <class T = CUserConfiguration>
    std::unique_ptr<T> Existing(int64_t id, int64_t parent, const CDataTable& rows, int kind = 8192)
    {
        transport.AnswerContaining("execute", "UserProps", ExecReply(rows));
        transport.AnswerContaining("SqlQuery", "table_info('Permissions')", PermissionSchema());
        transport.Answer("SqlQuery", "0", -1);
        TREEITEMDATA item;
        item.Id = id;
        item.Name = "U" + std::to_string(id);
        item.Kind = uint32_t(kind);
        auto user = std::make_unique<T>(&server, item, parent);
        Loaded();
        return user;
    }

    // New users stamp their password change with it.
    CManualClock clock;
    // Order matters from here: transport is a reference set by connecting the server through the
    // factory, so both must be declared above it.
    CScriptedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer server{"alpha", false};
    CScriptedTransport& transport = ConnectScripted(server, factory);
};
