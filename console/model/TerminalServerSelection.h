#pragma once
// The pick list of terminal servers (id, name, address), optionally filtered by their kinds.
#include "ServerSelection.h"

class CTerminalServerSelection : public CServerSelection
{
public:
    CTerminalServerSelection();

    void InitColumns();
    // Each set flag keeps only the servers with that column 1.
    void SetFilter(bool loadBalanced, bool rdp, bool metaframe, bool deviceServices);
};
