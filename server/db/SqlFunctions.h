#pragma once
// The scalar functions the server adds to the SQL of its databases: list membership, properties
// of name=value lists, the timestamp form, worded time spans, file names, the group paths of
// terminals and badge users, the running request's rights, and Tcl evaluation; and SQLite's
// printf and format with their widths and precisions bounded.
class CBVDB;

// Registers every function on the open database; SQLite's result code of the first failure.
int RegisterSqlFunctions(CBVDB& db);
