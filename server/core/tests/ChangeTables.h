/*
 * Builds change tables by hand, so that a receiver can be tested without a database producing the
 * rows. A test lists ChangeRow values, and MakeChangeTable lays each out as one table row.
 */
#pragma once
// Change tables as the database's change records give them, for tests of their receivers.
#include "DataTable.h"

#include <cstdint>
#include <string>
#include <vector>

struct ChangeRow
{
    // Table and row key are enough for a plain update; the other arguments have defaults.
    ChangeRow(std::string table_, int64_t rowkey_, std::string operation_ = "update",
              std::vector<std::string> data_ = {}, int global_ = 0, std::string user_ = "tester")
        : table(std::move(table_)), rowkey(rowkey_), operation(std::move(operation_)), data(std::move(data_)),
          global(global_), user(std::move(user_))
    {
    }
    std::string table;
    int64_t rowkey;
    std::string operation;
    // At most eight strings, as the table has four name and value pairs of columns.
    std::vector<std::string> data;  // name, value, name, value...
    int global;
    std::string user;
};

inline CDataTable MakeChangeTable(const std::vector<ChangeRow>& rows)
{
    CDataTable table;
    table.AddColumn("id", 3);
    table.AddColumn("table", 1);
    table.AddColumn("rowkey", 3);
    table.AddColumn("operation", 1);
    table.AddColumn("user", 1);
    table.AddColumn("global", 3);
    // These columns follow the six fixed ones, so pair i sits at 6 + 2i and 7 + 2i. With data
    // {"Name", "Press 1"} the name goes to column 6 and the value to column 7.
    for (int i = 0; i < 4; ++i) {
        table.AddColumn("DataColumnName_" + std::to_string(i), 1);
        table.AddColumn("DataColumnValue_" + std::to_string(i), 1);
    }
    for (const ChangeRow& change : rows) {
        const int64_t row = table.AddRows(1);
        table.SetInt64(row, "id", row + 1);
        table.SetString(row, "table", change.table);
        table.SetInt64(row, "rowkey", change.rowkey);
        table.SetString(row, "operation", change.operation);
        table.SetString(row, "user", change.user);
        table.SetInt64(row, "global", change.global);
        for (size_t i = 0; i < change.data.size(); ++i)
            table.SetStringAt(row, 6 + int64_t(i), change.data[i]);
    }
    return table;
}
