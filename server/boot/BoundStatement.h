#pragma once
// One SQL statement of the terminal services with its values bound to its '?' placeholders in
// order, so that nothing a terminal sends can change what the statement does.
#include <cstdint>
#include <string>
#include <utility>
#include <variant>
#include <vector>

class CDataTable;
class CDBThread;
class CInt64Array;

using BoundValue = std::variant<int64_t, std::string>;

struct BoundStatementOptions
{
    CDataTable* result = nullptr;
    // Off the synchronisation master, the write goes to the master.
    bool forwardToMaster = false;
    // A read every boot repeats: its rows are kept until a write touches one of these tables.
    std::vector<std::string> cachedFrom = {};
};

// SQLite's result code; a failed select leaves the result without rows.
int RunBound(CDBThread& db, const std::string& sql, const std::vector<BoundValue>& values,
             BoundStatementOptions options = {});
// The first cell of the first row, "" without one.
std::string SelectText(CDBThread& db, const std::string& sql, const std::vector<BoundValue>& values,
                       std::vector<std::string> cachedFrom = {});

// Column names are the caller's own; the values are bound.
using ColumnValues = std::vector<std::pair<const char*, BoundValue>>;
// "Update <table> set <column>=?, ... where <condition>" over the given columns; nothing when none.
void UpdateColumns(CDBThread& db, const char* table, const ColumnValues& columns, const char* condition,
                   const std::vector<BoundValue>& conditionValues);

// "<column>=? or <column>=? ..." with one placeholder an id, the ids appended to the values; "" without ids.
std::string AnyIdCondition(const char* column, const CInt64Array& ids, std::vector<BoundValue>& values);
