#pragma once
// Statements of the VMware threads: run on the configuration-database thread as "System", every
// value bound, never part of the text.
#include "BrevaneQuery.h"

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

class CDataTable;
class CDBThread;

using VMWareQueryValue = std::variant<int64_t, std::string>;

// The SQLite result; the rows go into `result` when given.
int RunVMWareQuery(CDBThread& database, const std::string& sql, const std::vector<VMWareQueryValue>& values,
                   CDataTable* result = nullptr);
