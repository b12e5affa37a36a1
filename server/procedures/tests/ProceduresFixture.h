/*
 * Builds the surroundings a stored procedure needs for one test and takes them down again. SetUp
 * writes a settings file, starts the database thread and fills the permission table so that each
 * scripted account belongs to one group with a known mask. A test then inserts rows with Sql,
 * rebuilds the group trees if it changed the tree tables, and calls procedures through RunAs.
 * Settings path, log pattern and group trees are reached through free functions and not through
 * the fixture, so TearDown resets them for the next test.
 */
#pragma once
// A configuration database thread on a scratch file, console callers with rights from a scripted
// identity provider, and helpers to run procedures and read their answers.
#include "BrevaneQuery.h"
#include "BrevaneSecurity.h"
#include "DBThread.h"
#include "DataTable.h"
#include "GroupTrees.h"
#include "SecuredStoredProcedures.h"
#include "SecurityGroupsSwitch.h"
#include "LogFile.h"
#include "TablePolicy.h"
#include "platform/Settings.h"
#include "testing/ScratchDir.h"
#include "testing/TableDump.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A table of text columns: the first line names them, each further line is a row.
inline CDataTable TextTable(const Lines& lines)
{
    CDataTable table;
    if (lines.empty()) return table;
    std::vector<std::string> names;
    std::string header = lines[0];
    // Names are cut off the front one by one and the remainder is the last name: "Id|Property"
    // gives "Id" here and "Property" after the loop.
    for (size_t at; (at = header.find('|')) != std::string::npos; header.erase(0, at + 1))
        names.push_back(header.substr(0, at));
    names.push_back(header);
    for (const auto& name : names) table.AddColumn(name, 1);
    for (size_t line = 1; line < lines.size(); ++line)
    {
        const int64_t row = table.AddRows(1);
        std::string cells = lines[line];
        for (size_t column = 0; column < names.size(); ++column)
        {
            const size_t at = cells.find('|');
            table.SetStringAt(row, int64_t(column), cells.substr(0, at));
            // A row with too few cells is padded with empty text and surplus cells are dropped:
            // under "Id|Property" the row "5" stores "5" and "".
            cells = at == std::string::npos ? "" : cells.substr(at + 1);
        }
    }
    return table;
}

// Accounts and their groups as a test wants them.
class ScriptedAccounts : public IIdentityProvider
{
public:
    std::optional<std::vector<gid_t>> GetGroups(const CCallerIdentity& caller) override
    {
        std::lock_guard guard(mutex);
        const auto it = members.find(caller.uid);
        // An unknown uid gives no answer at all, which differs from an empty list of groups.
        if (it == members.end()) return std::nullopt;
        return std::vector<gid_t>{it->second};
    }
    std::optional<gid_t> FindGroup(const std::string& name) override
    {
        std::lock_guard guard(mutex);
        // Answers to the same "group" plus gid names that SetUp stores in the permission table, so
        // the two spellings have to change together.
        for (const auto& [uid, gid] : members)
            if (name == "group" + std::to_string(gid)) return gid;
        return std::nullopt;
    }

    std::mutex mutex;
    std::map<uid_t, gid_t> members;
};

class ProceduresFixture : public ::testing::Test
{
protected:
    // Console users, each in a group of its own that grants its mask.
    struct Account
    {
        const char* name;
        uid_t uid;
        int64_t mask;
    };
    static constexpr Account kNobody{"nobody", 1001, 0};
    static constexpr Account kReader{"reader", 1002, 0x3};
    // The reader's 0x3 plus the bit 0x40.
    static constexpr Account kOperator{"operator", 1003, 0x43};
    static constexpr Account kAdmin{"admin", 1004, kAllRights};

    void SetUp() override
    {
        UseSettings("EnableSecurityGroups=1\n");
        savedLogPattern = GetLogFile().GetFileNamePattern();
        GetLogFile().SetFileNamePattern(folder.File("Brevane_%H.log"));
        thread.SetDatabaseFile(folder.File("Corviskline.db"));
        ASSERT_TRUE(thread.StartThread());
        CDataTable& permissions = security.GetPermissionTable();
        permissions.AddColumn("GroupName", 1);
        permissions.AddColumn("Permissions", 3);
        for (const Account& account : {kNobody, kReader, kOperator, kAdmin})
        {
            // Uid 1001 gets gid 2001 and the group name "group2001", so no two accounts share a
            // mask through a common group.
            const gid_t gid = account.uid + 1000;
            accounts.members[account.uid] = gid;
            const int64_t row = permissions.AddRows(1);
            permissions.SetString(row, "GroupName", "group" + std::to_string(gid));
            permissions.SetInt64(row, "Permissions", account.mask);
        }
        security.CheckAccessGroups();
        // The group check can still be running when the call above returns, so the test body has
        // to wait for its reader to end.
        ASSERT_TRUE(WaitUntil([&] { return !security.IsReaderRunning(); }));
    }
    void TearDown() override
    {
        // Three empty tables clear the trees, so nodes from this test do not reach the next one.
        GetServerGroupTrees().Rebuild(CDataTable(), CDataTable(), CDataTable());
        thread.Stop(0);
        SetSecurityGroupsEnabled(true);
        SetSettingsPath("");
        GetLogFile().Close();
        GetLogFile().SetFileNamePattern(savedLogPattern);
    }

    void UseSettings(const std::string& lines)
    {
        // The temporary stream closes at the end of this statement, so the file is complete before
        // its path is set. The file is rewritten whole: a later call drops EnableSecurityGroups=1
        // unless it passes that line again.
        std::ofstream(folder.File("brevane.conf")) << "[Corviskline]\n" << lines;
        SetSettingsPath(folder.File("brevane.conf"));
    }

    static CCallerIdentity Identity(const Account& account) { return CCallerIdentity{account.name, account.uid}; }

    // Runs the procedure as a console caller and answers its output.
    CDataTable RunAs(const Account& account, const std::string& name, CDataTable input,
                     CDataTable output = CDataTable())
    {
        CCallerScope scope(Identity(account));
        CSecuredStoredProcedures procedures(security);
        // The output goes in as the test filled it, which lets a test see that a refused procedure
        // left it untouched.
        EXPECT_TRUE(procedures.Execute(thread, name, input, output));
        return output;
    }

    // Runs a statement with every right; false when it failed.
    bool Sql(const std::string& sql)
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        // A failure is also recorded against the test, so callers may ignore the returned value.
        const int rc = query.Execute(thread);
        EXPECT_EQ(rc, 0) << sql << ": " << query.GetErrorText();
        return rc == 0;
    }
    CDataTable Rows(const std::string& sql)
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        CDataTable rows;
        EXPECT_EQ(query.ExecuteInto(thread, rows), 0) << sql << ": " << query.GetErrorText();
        return rows;
    }

    // The server's group trees from the tree tables as they stand.
    void RebuildTrees()
    {
        GetServerGroupTrees().Rebuild(Rows("select * from tree"), Rows("select * from usertree"),
                                      Rows("select * from cameratree"));
    }

    // What the server has logged during the test.
    std::string LogText()
    {
        GetLogFile().Close();
        std::string text;
        // The log pattern contains the hour, so a test that runs across a full hour can leave two
        // files. Directory order is unspecified, so search the text for parts and do not rely on
        // their sequence.
        for (const auto& entry : std::filesystem::directory_iterator(folder.File("")))
            if (entry.path().filename().string().rfind("Brevane_", 0) == 0)
                text += std::string(std::istreambuf_iterator<char>(std::ifstream(entry.path()).rdbuf()), {});
        return text;
    }

    // Members are destroyed in reverse order: the folder comes first so that it outlives the
    // thread whose database file lies in it, and accounts precedes security, which is constructed
    // from it.
    CScratchDir folder;
    std::string savedLogPattern;
    CDBThread thread;
    ScriptedAccounts accounts;
    CBrevaneSecurity security{accounts};
};
