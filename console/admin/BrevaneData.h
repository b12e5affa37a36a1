#pragma once
// One management server being edited: a one-row copy of its list row, committed back into the
// list it came from (appended when it is new).
#include "DataTable.h"

class CBrevaneConfiguration;

class CBrevaneData : public CDataTable
{
public:
    // A row of the list's columns for the id: a copy of its row, or a new row (-1 as list row).
    void Attach(CBrevaneConfiguration* configuration, int64_t id);
    void Commit();

    CBrevaneConfiguration* Configuration = nullptr;
    int64_t ServerId = -1;
    int64_t ListRow = -1;
};
