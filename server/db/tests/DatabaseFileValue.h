#pragma once
// The first cell of a statement's answer on a database file, read through our own connection
// class (stock sqlite3 refuses the file's header); a marked text when it cannot be read.
#include "DataTable.h"
#include "SqlConn.h"
#include "SqlQuery.h"

#include <string>

inline std::string DatabaseFileValue(const std::string& file, const std::string& sql)
{
    CSqlConn conn(file);
    if (conn.Open() != SQLITE_OK) return "<cannot open>";
    CSqlQuery query;
    query.SetSql(sql);
    CDataTable table;
    if (query.ExecuteInto(conn, table) != SQLITE_OK) return "<error>";
    return table.GetRowCount() > 0 ? table.GetStringAt(0, 0) : "<none>";
}
