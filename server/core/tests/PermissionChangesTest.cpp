// Rights rows edited by an administrator through the console take effect on the running server,
// for sessions that log on afterwards and for sessions already open.
#include "testing/AccountsServer.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

namespace {

using Account = CAccountsServer::Account;
using PermissionNames = std::vector<std::string>;
using namespace std::chrono_literals;

PermissionNames PermissionsOf(CBrevaneClient& client)
{
    PermissionNames names;
    client.GetPermissions(names);
    return names;
}

TEST(PermissionChanges, InsertRaiseLowerAndDeleteReachFreshAndOpenSessions)
{
    // The stored default groups that no Linux group stands for keep the group reader retrying, as
    // on most servers.
    CAccountsServer server;
    ASSERT_TRUE(server.Start());
    ASSERT_EQ(PermissionsOf(server.NoRights()), PermissionNames{});

    const struct {
        const char* statement;
        PermissionNames expected;
    } steps[] = {
        {"insert into BrevanePermissions (GroupName, Permissions) values ('nogroup', 3)", {"Connect", "Read", "Write"}},
        {"update BrevanePermissions set Permissions = 19 where GroupName = 'nogroup'",
         {"Connect", "Brevane Administration", "Read", "Write"}},
        {"update BrevanePermissions set Permissions = 1 where GroupName = 'nogroup'", {"Read"}},
        {"delete from BrevanePermissions where GroupName = 'nogroup'", {}},
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.statement);
        ASSERT_EQ(server.Sql(Account::Admin, step.statement), 0);
        const auto fresh = server.LogOn(Account::NoRights);
        ASSERT_TRUE(fresh);
        const auto end = CAccountsServer::Clock::now() + WaitBound(10s);
        PermissionNames open = PermissionsOf(server.NoRights());
        PermissionNames logon = PermissionsOf(*fresh);
        while ((open != step.expected || logon != step.expected) && CAccountsServer::Clock::now() < end) {
            std::this_thread::sleep_for(50ms);
            open = PermissionsOf(server.NoRights());
            logon = PermissionsOf(*fresh);
        }
        EXPECT_EQ(open, step.expected) << "the open session";
        EXPECT_EQ(logon, step.expected) << "a fresh logon";
    }
    EXPECT_EQ(PermissionsOf(server.Connect()), (PermissionNames{"Connect", "Read", "Write"}));
}

}  // namespace
