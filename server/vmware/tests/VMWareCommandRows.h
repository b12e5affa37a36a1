/*
 * Turns test parameters into command rows in the config database. ParameterStream packs its rows
 * into one serialized table, and Queue writes such bytes as a blob literal into the row's
 * Parameter. Queue returns the new row's id, by which a test later looks up the job id, return
 * code and answer.
 */
#pragma once
// VMCommands rows as the server queues them, with their parameter tables.
#include "BrevaneQuery.h"
#include "ConstructSql.h"
#include "DataTable.h"
#include "DBThread.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

using Rows = std::vector<std::vector<std::pair<std::string, std::string>>>;

// Bit 30 plus the two low bits, 1073741827 in decimal.
constexpr int64_t kOperator = 0x40000000 | 0x3;

inline std::string ParameterStream(const Rows& rows)
{
    CDataTable table;
    // Columns are gathered over all rows before any row is added, so rows naming different columns
    // still share one table.
    for (const auto& row : rows)
        for (const auto& [column, value] : row)
            if (table.FindColumnIndex(column) < 0) table.AddColumn(column, 1);
    for (const auto& row : rows) {
        const int64_t at = table.AddRows(1);
        for (const auto& [column, value] : row) table.SetString(at, column, value);
    }
    std::string bytes;
    table.ToBuffer(bytes);
    return bytes;
}

class VMWareCommandsFixture
{
protected:
    // Inserts a command row as the server does; its row id.
    static int64_t Queue(CDBThread& config, int64_t server, const std::string& type, const std::string& id,
                         const std::string& command, const std::string& parameter, int wait, int64_t permission)
    {
        CBrevaneQuery query;
        // Empty parameters are stored as NULL, not as an empty blob. The literal stands between
        // the fourth and fifth question mark, so the variables keep their order.
        query.SetSql("INSERT INTO VMCommands (ServerId, ObjectType, ObjectId, Command, Parameter, WaitForAnswer,"
                     " Permission) VALUES (?, ?, ?, ?, " +
                     (parameter.empty() ? std::string("NULL") : SqlBlobLiteral(parameter)) + ", ?, ?)");
        query.AddVariable("", server);
        query.AddVariable("", type);
        query.AddVariable("", id);
        query.AddVariable("", command);
        query.AddVariable("", int64_t{wait});
        query.AddVariable("", permission);
        CDataTable result;
        EXPECT_EQ(query.ExecuteInto(config, result), 0) << query.GetErrorText();
        return result.GetLastInsertRowId();
    }
};
