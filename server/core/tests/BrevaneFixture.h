#pragma once
// The server object of CBrevaneTestServer, with rights from BrevanePermissions rows over the
// system's real groups.
#include "BrevaneSecurity.h"
#include "DataTable.h"
#include "SecurityGroupsSwitch.h"
#include "testing/BrevaneTestServer.h"
#include "testing/TableDump.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>
#include <utility>
#include <vector>

constexpr int64_t kEveryRight = 0x7FFFFFFFFFFFFFFF;
// "Connect": the rights of a console that may only look, and the least that lets a caller in.
constexpr int64_t kConnect = 0x3;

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
    EXPECT_TRUE(WaitUntil([&] { return !security.IsReaderRunning(); })) << "the rights reader did not end";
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

class BrevaneFixture : public ::testing::Test, protected CBrevaneTestServer
{
protected:
    void SetUp() override { Permit(kConnect); }
    void TearDown() override { SetSecurityGroupsEnabled(true); }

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
};
