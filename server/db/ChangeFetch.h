#pragma once
// The fetch-and-clear of change records, one bounded batch at a time: the oldest rows of each
// change table, with every value longer than a change row needs cut short in the row handed out
// (the changed table keeps its full value). Fetched again until a batch comes back short, it
// drains any backlog in pieces, so one huge change never stalls the delivery of the others.
#include <cstdint>
#include <string>
#include <vector>

// Rows of each change table in one batch.
constexpr int kChangeBatchRows = 256;
// The most bytes of a value a change row carries.
constexpr int kChangeValueLength = 16384;

// Whether rows may be left after a batch of `rows` rows: only a full table's share leaves any.
constexpr bool BatchMayLeaveRows(int64_t rows) { return rows >= kChangeBatchRows; }

// The statements of one batch over the change tables, whose rows come in the order of the tables
// given, in one result.
std::string ChangeFetchSql(const std::vector<std::string>& changeTables);
