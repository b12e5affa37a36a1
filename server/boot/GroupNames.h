#pragma once
// Look-ups of display clients (TerminalServerGroups) by id list.
#include "StringArrayEx.h"
#include "TableIdArray.h"

class CDBThread;

// One name per id, in list order; "" for an unknown id; blanks become '_'.
void GetGroupNames(CDBThread& db, const CTableIdArray& groupIds, CStringArrayEx& names);
// The overlays the groups own, in the order read (twice when two groups own one). An empty group
// list leaves the output as it was.
void GetGroupOverlayIds(CDBThread& db, const CTableIdArray& groupIds, CInt64Array& overlayIds);
// The ';' list of an attribute value as ids, each once, in written order.
CTableIdArray ParseIdList(const std::string& text);
