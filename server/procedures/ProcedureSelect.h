#pragma once
// Reads of the procedure bodies, which treat a failed statement as one that found nothing.
class CBrevaneQuery;
class CDataTable;
class CDBThread;

// The rows the query selects; an empty table (no columns) when it fails.
CDataTable SelectRows(CDBThread& db, CBrevaneQuery& query);
