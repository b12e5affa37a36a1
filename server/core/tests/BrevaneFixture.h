#pragma once
// The server object on real database threads and a scratch install folder, behind a real console
// port, with the accounts root and nobody logged on and rights from BrevanePermissions rows over
// the system's real groups.
#include "Brevane.h"
#include "BrevaneBackend.h"
#include "BrevaneSecurity.h"
#include "DataTable.h"
#include "DBThread.h"
#include "HistoryDBThread.h"
#include "IdentityProvider.h"
#include "SecuredProcService.h"
#include "SecurityGroupsSwitch.h"
#include "ServerFiles.h"
#include "testing/BrevaneTestBackend.h"
#include "testing/RpcTestServer.h"
#include "testing/TableDump.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

constexpr int64_t kEveryRight = 0x7FFFFFFFFFFFFFFF;

// Rights by group name, as the server loads them from BrevanePermissions.
inline void PermitGroups(CBrevaneSecurity& security, const std::vector<std::pair<std::string, int64_t>>& rows)
{
    CDataTable& table = security.GetPermissionTable();
    table.Clear();
    table.AddColumn("GroupName", 1);
    table.AddColumn("Permissions", 3);
    for (const auto& [group, mask] : rows) {
        const int64_t row = table.AddRows(1);
        table.SetString(row, "GroupName", group);
        table.SetInt64(row, "Permissions", mask);
    }
    security.ReloadAccessGroups();
    for (int i = 0; i < 500 && security.IsReaderRunning(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

inline CDataTable TableFrom(const std::string& bytes)
{
    CDataTable table;
    EXPECT_EQ(table.FromBuffer(bytes), 0);
    return table;
}

inline std::string BytesOf(const CDataTable& table)
{
    std::string bytes;
    table.ToBuffer(bytes);
    return bytes;
}

class BrevaneFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        std::filesystem::create_directory(install);
        config.SetDatabaseFile(install + "Corviskline.db");
        ASSERT_TRUE(config.StartThread());
        history.SetDatabaseFile(install + "CKHistory.db");
        ASSERT_TRUE(history.StartThread());
        InstallStoredProcedures(config);
        brevane.SetBackend(backend);
        brevane.FinalConstruct();
        Permit(1);
        server = std::make_unique<CRpcTestServer>(brevane, brevane.GetEventSinks());
        root = server->LogOn("root", kRootPassword);
        nobody = server->LogOn("nobody", kNobodyPassword);
    }
    void TearDown() override
    {
        root.reset();
        nobody.reset();
        server.reset();
        // As at the server's stop: the shared statement goes before the databases close.
        brevane.OnWindowClose();
        SetStoredProcService(nullptr);
        SetSecurityGroupsEnabled(true);
        history.Stop(0);
        config.Stop(0);
    }

    // nobody (group nogroup) gets the mask, root every right.
    void Permit(int64_t nobodyMask) { PermitGroups(security, {{"nogroup", nobodyMask}, {"root", kEveryRight}}); }

    // The first cell of a statement the server runs for itself.
    std::string Value(CDBThread& database, const std::string& sql)
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        CDataTable result;
        EXPECT_EQ(query.ExecuteInto(database, result), 0) << sql << ": " << query.GetErrorText();
        return result.GetRowCount() > 0 && result.GetColumnCount() > 0 ? result.GetStringAt(0, 0) : "<none>";
    }
    std::string Value(const std::string& sql) { return Value(config, sql); }

    // A new console connection of the account, as after a dropped one.
    std::unique_ptr<CBrevaneClient> Reconnect(const std::string& user)
    {
        return server->LogOn(user, user == "root" ? kRootPassword : kNobodyPassword);
    }

    CScratchDir folder;
    const std::string install = folder.File("install/");
    CDBThread config;
    CHistoryDBThread history;
    CServerFiles files{install, config};
    CBrevaneTestBackend backend{config, history, files};
    CNssIdentityProvider provider;
    CBrevaneSecurity security{provider};
    std::atomic<bool> starting{false};
    CBrevane brevane{starting, security};
    std::unique_ptr<CRpcTestServer> server;
    std::unique_ptr<CBrevaneClient> root;
    std::unique_ptr<CBrevaneClient> nobody;
};
