/*
 * Checks how a caller's rights mask is worked out from group membership, with scripted accounts
 * and a hand-moved clock. A test lists group names with masks in the permission table, starts the
 * background reader that turns names into group ids, waits for it, then asks for the mask under a
 * caller scope. Cache ages follow `now`, while the reader's retry pause passes in real time. The
 * closing tests stand apart and cover the role catalogue, the spellings of group names and the
 * system's own accounts.
 */
#include "BrevaneSecurity.h"
#include "CallerPermissions.h"
#include "SecurityGroupsSwitch.h"
#include "TablePolicy.h"
#include "platform/Settings.h"
#include "testing/ScratchDir.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>
#include <grp.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <thread>

namespace {

// A settings file in force for the length of a test.
class SettingsFile {
public:
    // The stream is a temporary, closed at the end of its statement, so the text is written out
    // before the path is set.
    explicit SettingsFile(const std::string& text)
    {
        std::ofstream(dir_.File("brevane.conf")) << text;
        SetSettingsPath(dir_.File("brevane.conf"));
    }
    ~SettingsFile() { SetSettingsPath(""); }

private:
    CScratchDir dir_;
};

// Accounts and groups as a test wants them; counts how often the rights rule asks.
class ScriptedProvider : public IIdentityProvider {
public:
    std::optional<std::vector<gid_t>> GetGroups(const CCallerIdentity& caller) override
    {
        // The reader thread looks up names while a test adds groups or asks for masks, so these
        // methods share one mutex.
        std::lock_guard guard(mutex);
        ++groupQueries;
        const auto it = members.find(caller.uid);
        if (it == members.end()) return std::nullopt;
        return it->second;
    }
    std::optional<gid_t> FindGroup(const std::string& name) override
    {
        std::lock_guard guard(mutex);
        const auto it = groups.find(name);
        if (it == groups.end()) return std::nullopt;
        return it->second;
    }
    void AddGroup(const std::string& name, gid_t gid)
    {
        std::lock_guard guard(mutex);
        // Assigning replaces the id of a known name; ReloadResolvesNamesAfresh relies on this to
        // move a name to another group.
        groups[name] = gid;
    }

    std::mutex mutex;
    std::map<uid_t, std::vector<gid_t>> members;
    std::map<std::string, gid_t> groups;
    int groupQueries = 0;
};

class SecurityFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        provider.AddGroup("operators", 100);
        provider.AddGroup("engineers", 200);
        // 1000 is in both listed groups and 1001 in operators alone; group 300 has no permission
        // row, so 1002 earns nothing.
        provider.members[1000] = {100, 200};
        provider.members[1001] = {100};
        provider.members[1002] = {300};
        AddPermission("operators", 0x3);
        AddPermission("engineers", 0x600);
    }

    static void AddPermission(CBrevaneSecurity& to, const std::string& group, int64_t mask)
    {
        to.Lock();
        CDataTable& table = to.GetPermissionTable();
        if (table.GetColumnCount() == 0) {
            table.AddColumn("GroupName", 1);
            table.AddColumn("Permissions", 3);
        }
        const int row = table.AddRows(1);
        table.SetString(row, "GroupName", group);
        table.SetInt64(row, "Permissions", mask);
        to.UnLock();
    }
    void AddPermission(const std::string& group, int64_t mask) { AddPermission(security, group, mask); }

    static int64_t MaskOf(CBrevaneSecurity& from, uid_t uid)
    {
        // The scope makes this uid the current caller and has to live until GetAccessMask returns.
        // The scripted provider looks at the uid alone, so the name does not matter.
        CCallerScope scope(CCallerIdentity{"user" + std::to_string(uid), uid});
        int64_t mask = -1;
        from.GetAccessMask(mask);
        return mask;
    }
    int64_t MaskOf(uid_t uid) { return MaskOf(security, uid); }

    // Asks until the mask is `expected` or the bound has passed; the last mask.
    static int64_t AwaitMask(CBrevaneSecurity& from, uid_t uid, int64_t expected)
    {
        int64_t mask = MaskOf(from, uid);
        const auto end = std::chrono::steady_clock::now() + WaitBound(std::chrono::seconds(5));
        while (mask != expected && std::chrono::steady_clock::now() < end) {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            mask = MaskOf(from, uid);
        }
        return mask;
    }

    // The group reader runs on its own thread; wait until it has ended.
    void WaitForReader()
    {
        // The reader ends once the listed groups are resolved, so a test with a missing name would
        // time out here. A failed ASSERT leaves just this helper, and the calling test goes on.
        const auto end = std::chrono::steady_clock::now() + WaitBound(std::chrono::seconds(5));
        while (security.IsReaderRunning() && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        ASSERT_FALSE(security.IsReaderRunning());
    }

    // Declared before `security`, which refers to the provider and the clock: members are
    // destroyed in reverse order, so both outlive it.
    ScriptedProvider provider;
    std::atomic<uint64_t> now{1000000};
    CBrevaneSecurity security{provider, [this] { return now.load(); }, std::chrono::milliseconds(20)};
};

TEST_F(SecurityFixture, MaskIsTheOrOfTheCallersListedGroups)
{
    security.CheckAccessGroups();
    WaitForReader();
    EXPECT_EQ(MaskOf(1000), 0x603);
    EXPECT_EQ(MaskOf(1001), 0x3);
    EXPECT_EQ(MaskOf(1002), 0);
    EXPECT_EQ(MaskOf(4242), 0);  // unknown account

    int64_t mask = -1;
    // Going in with -1 shows that the mask is overwritten with 0 even when the call fails.
    EXPECT_LT(security.GetAccessMask(mask), 0);  // no caller at all
    EXPECT_EQ(mask, 0);
}

TEST_F(SecurityFixture, ReloadsRaceRightsLookUpsSafely)
{
    // Readers end and are replaced while other threads ask for rights and reload.
    std::atomic<bool> stop{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back([&, t] {
            while (!stop) {
                // Threads 0, 2 and 4 reload while 1, 3 and 5 ask. A question may land when
                // neither, one or both groups are resolved, which gives 0, 0x3, 0x600 or 0x603.
                if (t % 2 == 0) {
                    security.ReloadAccessGroups();
                    continue;
                }
                const int64_t mask = MaskOf(1000);
                EXPECT_TRUE(mask == 0 || mask == 0x3 || mask == 0x600 || mask == 0x603) << mask;
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    stop = true;
    for (std::thread& thread : threads) thread.join();
    // The full mask must come back although the clock has not moved: a partial mask cached during
    // the race may not linger.
    security.CheckAccessGroups();
    WaitForReader();
    EXPECT_EQ(MaskOf(1000), 0x603);
}

TEST_F(SecurityFixture, CachedMaskIsReusedUntilItExpiresOrIsInvalidated)
{
    security.CheckAccessGroups();
    WaitForReader();
    EXPECT_EQ(MaskOf(1000), 0x603);
    EXPECT_EQ(provider.groupQueries, 1);
    // The entry filled at 1000000 is now 239999 ms old and is reused. The next step brings the
    // clock to 1479999, which is 479999 ms after the fill and 240000 after the last use, and the
    // groups are asked for again.
    now += 239999;
    EXPECT_EQ(MaskOf(1000), 0x603);
    EXPECT_EQ(provider.groupQueries, 1);
    now += 240000;
    EXPECT_EQ(MaskOf(1000), 0x603);
    EXPECT_EQ(provider.groupQueries, 2);
    security.InvalidateCache();
    EXPECT_EQ(MaskOf(1000), 0x603);
    EXPECT_EQ(provider.groupQueries, 3);
}

TEST_F(SecurityFixture, UnresolvedGroupIsSkippedAndRetried)
{
    AddPermission("Plant\\Maintenance Crew", 0x4000);
    provider.members[1003] = {100, 400};
    security.CheckAccessGroups();
    // The reader resolves what it can at once; the rest grants nothing meanwhile.
    int64_t mask = 0;
    const auto end = std::chrono::steady_clock::now() + WaitBound(std::chrono::seconds(5));
    while ((mask = MaskOf(1003)) != 0x3 && std::chrono::steady_clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_EQ(mask, 0x3);
    EXPECT_TRUE(security.IsReaderRunning());  // still retrying the missing group

    // The row names Plant\Maintenance Crew; it is found under the spelling without the domain, in
    // lower case and with a hyphen for the space. 1003 is in 100 and 400, so its mask grows to 0x3
    // | 0x4000 = 0x4003, and the earlier 0x3 must give way with the clock unmoved.
    provider.AddGroup("maintenance-crew", 400);
    WaitForReader();
    EXPECT_EQ(MaskOf(1003), 0x4003);
}

TEST_F(SecurityFixture, AReloadEndsTheRetryPauseOfARunningReader)
{
    // A group that never resolves keeps the reader in its pause, here an hour long.
    CBrevaneSecurity slow{provider, [this] { return now.load(); }, std::chrono::hours(1)};
    AddPermission(slow, "operators", 0x3);
    AddPermission(slow, "Plant\\Maintenance Crew", 0x4000);
    slow.CheckAccessGroups();
    EXPECT_EQ(AwaitMask(slow, 1001, 0x3), 0x3);
    ASSERT_TRUE(slow.IsReaderRunning());

    // A group listed while the reader waits grants its rights at once.
    provider.AddGroup("auditors", 500);
    provider.members[1004] = {500};
    AddPermission(slow, "auditors", 0x10);
    // With an hour between retries, the new mask can arrive within the wait bound just because the
    // reload wakes the reader.
    slow.ReloadAccessGroups();
    EXPECT_EQ(AwaitMask(slow, 1004, 0x10), 0x10);
    EXPECT_EQ(MaskOf(slow, 1001), 0x3);
    EXPECT_TRUE(slow.IsReaderRunning());
}

TEST_F(SecurityFixture, ReloadResolvesNamesAfresh)
{
    security.CheckAccessGroups();
    WaitForReader();
    EXPECT_EQ(MaskOf(1001), 0x3);
    provider.AddGroup("operators", 200);  // the name now belongs to another group
    security.ReloadAccessGroups();
    WaitForReader();
    // The name operators now stands for 200, so nothing grants rights to 100, the sole group of
    // 1001. Both names share 200, where 1000 is a member, and 0x3 | 0x600 stays 0x603.
    EXPECT_EQ(MaskOf(1001), 0);
    EXPECT_EQ(MaskOf(1000), 0x603);
}

TEST_F(SecurityFixture, IdleEntriesArePruned)
{
    security.CheckAccessGroups();
    WaitForReader();
    MaskOf(1000);
    MaskOf(1001);
    EXPECT_EQ(security.GetCachedUserCount(), 2u);
    now += 450000;
    MaskOf(1001);  // prunes, but 1000 has been idle only 450 s
    EXPECT_EQ(security.GetCachedUserCount(), 2u);
    now += 160000;
    MaskOf(1001);  // 1000 is idle 610 s, yet the last prune was only 160 s ago
    EXPECT_EQ(security.GetCachedUserCount(), 2u);
    // The clock is at 1700000: 1000 has been idle for 700 s and the prune at 1450000 is 250 s
    // back, so this lookup drops it. 1001 was used 90 s ago and stays.
    now += 90000;
    MaskOf(1001);
    EXPECT_EQ(security.GetCachedUserCount(), 1u);
}

TEST_F(SecurityFixture, CallerPermissionsFollowTheSecuritySwitch)
{
    security.CheckAccessGroups();
    WaitForReader();
    // With the switch off, full rights come back without any caller scope, and the user string is
    // left as it was.
    SetSecurityGroupsEnabled(false);
    std::string user = "unset";
    EXPECT_EQ(GetCallerPermissions(security, &user), kAllRights);
    EXPECT_EQ(user, "unset");
    SetSecurityGroupsEnabled(true);
    user.clear();
    EXPECT_EQ(GetCallerPermissions(security, &user), 0);  // nobody has authenticated
    CCallerScope scope(CCallerIdentity{"alice", 1000});
    EXPECT_EQ(GetCallerPermissions(security, &user), 0x603);
    EXPECT_EQ(user, "alice");
}

TEST_F(SecurityFixture, CallerPermissionChecksEveryRequiredBit)
{
    security.CheckAccessGroups();
    WaitForReader();
    std::string user = "unset";
    EXPECT_FALSE(HasCallerPermission(security, 0x1, &user)) << "nobody has authenticated";
    EXPECT_EQ(user, "unset");
    CCallerScope scope(CCallerIdentity{"alice", 1000});
    EXPECT_TRUE(HasCallerPermission(security, 0x201, &user));
    EXPECT_EQ(user, "alice");
    // 0x201 lies within 0x603, but 0x211 adds the bit 0x10, and one missing bit refuses the whole
    // request.
    EXPECT_FALSE(HasCallerPermission(security, 0x211));
    SetSecurityGroupsEnabled(false);
    std::string kept = "kept";
    EXPECT_TRUE(HasCallerPermission(security, 0x10, &kept));
    EXPECT_EQ(kept, "kept");
    // The switch is global state that outlives this test, so it is put back on for later ones.
    SetSecurityGroupsEnabled(true);
}

TEST(BrevaneSecurityRoles, CatalogueIsComplete)
{
    CDataTable roles;
    CBrevaneSecurity::GetRoles(roles);
    ASSERT_EQ(roles.GetRowCount(), 29);
    ASSERT_EQ(roles.GetColumnCount(), 4);
    EXPECT_EQ(roles.GetString(0, "Name"), "Connect");
    EXPECT_EQ(roles.GetInt64(0, "MaskValue"), 3);
    EXPECT_EQ(roles.GetString(8, "MaskString"), "Brevane Administration");
    EXPECT_EQ(roles.GetString(28, "Description"),
              "Users are allowed to power on, power off, suspend  VMWare Virtual Machines in Corviskline.");
}

TEST(GroupNames, CandidatesInOrderWithAliases)
{
    SettingsFile settings("[Corviskline]\n[GroupAliases]\nCorviskline Administrators=ck-admins\n");
    EXPECT_EQ(GroupNameCandidates("Corviskline Administrators"),
              (std::vector<std::string>{"Corviskline Administrators", "ck-admins", "corviskline-administrators"}));
    // A name with a domain gives its own two spellings first, then the three of the bare name. The
    // alias is keyed by the bare name, so it appears in the second part.
    EXPECT_EQ(GroupNameCandidates("PLANT\\Corviskline Administrators"),
              (std::vector<std::string>{"PLANT\\Corviskline Administrators", "plant\\corviskline-administrators",
                                        "Corviskline Administrators", "ck-admins", "corviskline-administrators"}));
}

TEST(NssIdentityProvider, ResolvesTheCurrentUsersGroups)
{
    CNssIdentityProvider nss;
    const auto groups = nss.GetGroups(CCallerIdentity{"", getuid()});
    ASSERT_TRUE(groups);
    // The primary group has to be in the list too, although group entries commonly do not name its
    // members.
    EXPECT_NE(std::find(groups->begin(), groups->end(), getgid()), groups->end());
    const group* own = getgrgid(getgid());
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(nss.FindGroup(own->gr_name), getgid());
    EXPECT_FALSE(nss.FindGroup("no-such-group-for-brevane-tests"));
}

}  // namespace
