#pragma once
// The column ("*" for all) of the rows of a table whose key column holds the id.
#include "DataTable.h"

#include <cstdint>

class CServer;

CDataTable SelectById(CServer& server, const char* table, const char* column, const char* key, int64_t id);
