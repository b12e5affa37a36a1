#pragma once
// Terminal servers in the order a terminal should use them: loads of 0 or more first, least loaded
// first; then the negative markers of the load balancing, -1 before -2 before -3.
#include "TableIdArray.h"

#include <cstdint>

class CDataTable;

// Above 0 when b goes first. A server without a row in the load table (ServerId, Load) counts as 0.
double CompareServerLoad(const CDataTable& loads, int64_t a, int64_t b);
// n exchange passes; equal loads keep their order unless the preference list (may be null) ranks
// them: listed servers go before unlisted ones, and in the list's order.
void SortServerIdsByLoad(const CDataTable& loads, CTableIdArray& ids, const CTableIdArray* preference);
// A sorted copy; it keeps the list's separator.
CTableIdArray LoadOrderedServerIds(const CDataTable& loads, CTableIdArray ids, const CTableIdArray* preference);
