/*
 * Runs the server object behind a console port and checks its answers to logged-on clients. Each
 * test grants group rights with Permit, brings the object to the state it needs through
 * FinalConstruct and the starting flag, then calls it as "nobody" or "root". The out values are
 * preset to odd values, so a refused call that still writes one is noticed. The last test needs no
 * client and takes the shared query lock directly from two threads.
 */
#include "BrevaneFixture.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Accepts each event and drops it, for tests where it matters that a console is connected but not
// what it hears.
class NullSink final : public IBrevaneEvents30
{
public:
    HRESULT DBChanged(const std::vector<std::string>&) override { return S_OK; }
    HRESULT RefreshTree(int32_t) override { return S_OK; }
    HRESULT DisplayMessage(const std::string&, const std::string&, int32_t, int32_t) override { return S_OK; }
};

// The server object behind a real console port, with rights from its own BrevanePermissions rows
// over the system's real groups.
class BrevaneTest : public ::testing::Test
{
protected:
    // The switch is set through a free function and outlives the fixture object, so a test that
    // turns it off must not leave it off for the next one.
    void TearDown() override { SetSecurityGroupsEnabled(true); }

    void Permit(const std::vector<std::pair<std::string, int64_t>>& rows) { PermitGroups(security, rows); }

    // The role names in the order GetRoles gives them, then five fixed names. The tests compare
    // whole vectors, so the order counts as well as the content.
    static std::vector<std::string> EveryName()
    {
        CDataTable roles;
        CBrevaneSecurity::GetRoles(roles);
        std::vector<std::string> names;
        for (int row = 0; row < roles.GetRowCount(); ++row) names.push_back(roles.GetString(row, "MaskString"));
        for (const char* name : {"Read", "Write", "Create", "Edit", "Terminal Server Admin"}) names.push_back(name);
        return names;
    }

    // Declaration order matters: security is built on provider, and brevane on starting and
    // security.
    CNssIdentityProvider provider;
    CBrevaneSecurity security{provider};
    std::atomic<bool> starting{false};
    CBrevane brevane{starting, security};
};

TEST_F(BrevaneTest, PermissionsAndUserNameFollowTheCallersGroups)
{
    brevane.FinalConstruct();
    Permit({{"nogroup", 1}, {"root", kEveryRight}});
    CRpcTestServer server(brevane, brevane.GetEventSinks());
    auto nobody = server.LogOn("nobody", kNobodyPassword);
    auto root = server.LogOn("root", kRootPassword);

    std::vector<std::string> names;
    EXPECT_EQ(nobody->GetPermissions(names), S_OK);
    // Mask 1 on "nogroup" yields the single name "Read", while kEveryRight yields the whole list.
    EXPECT_EQ(names, std::vector<std::string>{"Read"});
    EXPECT_EQ(root->GetPermissions(names), S_OK);
    EXPECT_EQ(names, EveryName());

    std::string user;
    EXPECT_EQ(nobody->GetComUserName(user), S_OK);
    EXPECT_EQ(user, "nobody");
    EXPECT_EQ(root->GetComUserName(user), S_OK);
    EXPECT_EQ(user, "root");

    // Without right 1 the name stays unsent.
    Permit({{"root", kEveryRight}});
    user = "kept";
    EXPECT_EQ(nobody->GetComUserName(user), BREVANE_S_ACCESSDENIED);
    EXPECT_EQ(user, "kept");
    EXPECT_EQ(nobody->GetPermissions(names), S_OK);
    EXPECT_TRUE(names.empty());

    // With the groups switched off the rows no longer count: "nobody", who has no row left, gets
    // every name, and the user name comes back empty with S_OK.
    SetSecurityGroupsEnabled(false);
    EXPECT_EQ(nobody->GetPermissions(names), S_OK);
    EXPECT_EQ(names, EveryName());
    EXPECT_EQ(nobody->GetComUserName(user), S_OK);
    EXPECT_EQ(user, "");
}

TEST_F(BrevaneTest, GuardedMethodsRefuseWhileStartingAndAfterTheWindowCloses)
{
    Permit({{"nogroup", 3}});
    starting = true;
    CRpcTestServer server(brevane, brevane.GetEventSinks());
    auto client = server.LogOn("nobody", kNobodyPassword);
    int32_t version = -1;
    uint32_t count = 99;
    EXPECT_EQ(client->Version(version), BREVANE_E_NOTREADY);
    EXPECT_EQ(client->GetConnectionCount(count), BREVANE_E_NOTREADY);
    EXPECT_EQ(version, -1);
    EXPECT_EQ(count, 99u);

    // Started, but the object not yet ready.
    starting = false;
    // Clearing the flag is not enough: Version answers once FinalConstruct has run too.
    EXPECT_EQ(client->Version(version), BREVANE_E_NOTREADY);
    brevane.FinalConstruct();
    EXPECT_EQ(client->Version(version), S_OK);
    EXPECT_EQ(version, 13);

    brevane.OnWindowClose();
    // Version has just written 13 here, so the preset is renewed to show that the refused call
    // writes nothing.
    version = -1;
    EXPECT_EQ(client->Version(version), BREVANE_E_NOTREADY);
    EXPECT_EQ(version, -1);
    std::vector<std::string> names;
    // These two calls still answer after the window has closed. Mask 3 gives "Connect", "Read" and
    // "Write", and the empty error message does replace "kept".
    EXPECT_EQ(client->GetPermissions(names), S_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"Connect", "Read", "Write"}));
    std::string msg = "kept";
    EXPECT_EQ(client->GetLastErrorMsg(msg), S_OK);
    EXPECT_EQ(msg, "");
}

TEST_F(BrevaneTest, ConnectionCountIsTheSlotCountWhileTheManagerCountsLiveConsoles)
{
    // An event stream needs "Connect".
    Permit({{"nogroup", 3}});
    brevane.FinalConstruct();
    CRpcTestServer server(brevane, brevane.GetEventSinks());
    auto client = server.LogOn("nobody", kNobodyPassword);
    uint32_t count = 99;
    EXPECT_EQ(client->GetConnectionCount(count), S_OK);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(brevane.GetConsoleCount(), 0u);

    int32_t cookie = 0;
    ASSERT_EQ(client->Advise(std::make_shared<NullSink>(), cookie), S_OK);
    // One Advise takes the slot count from 0 to 4 while one console is live. After Unadvise the
    // slots stay at 4 and the live count returns to 0.
    EXPECT_EQ(client->GetConnectionCount(count), S_OK);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(brevane.GetConsoleCount(), 1u);

    ASSERT_EQ(client->Unadvise(cookie), S_OK);
    // The live count may drop a little after Unadvise returns, so it is polled.
    EXPECT_TRUE(WaitUntil([&] { return brevane.GetConsoleCount() == 0; }));
    EXPECT_EQ(client->GetConnectionCount(count), S_OK);
    EXPECT_EQ(count, 4u);
}

TEST_F(BrevaneTest, SharedQueryLockWaitsOnlyAsLongAsAsked)
{
    ASSERT_TRUE(brevane.LockSharedQuery());
    std::thread other([&] { EXPECT_FALSE(brevane.LockSharedQuery(std::chrono::milliseconds(50))); });
    // Joined before the unlock, so the attempt has run out its 50 ms while the lock was still
    // held.
    other.join();
    brevane.UnlockSharedQuery();
    std::thread again([&] {
        EXPECT_TRUE(brevane.LockSharedQuery(std::chrono::milliseconds(50)));
        brevane.UnlockSharedQuery();
    });
    again.join();
}

}  // namespace
