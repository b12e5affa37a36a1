#pragma once
// Reads of the procedure bodies, which treat a failed statement as one that found nothing.
#include <string>
#include <vector>

class CBrevaneQuery;
class CDataTable;
class CDBThread;

// The rows the query selects; an empty table (no columns) when it fails.
CDataTable SelectRows(CDBThread& db, CBrevaneQuery& query);
// SelectRows for a read that every boot repeats (catalogue and group rows): kept in the database
// thread's cache until a write touches one of the tables. A query with variables is not kept.
CDataTable SelectKeptRows(CDBThread& db, CBrevaneQuery& query, const std::vector<std::string>& tables);
