#pragma once
// A server list with the ids chosen from it, for the pick lists of the wizards.
#include "ServerConfiguration.h"
#include "TableIdArray.h"

class CServerSelection : public CServerConfiguration
{
public:
    explicit CServerSelection(const std::string& kind);

    void GetSelection(CTableIdArray& ids) const;
    void SetSelection(const CTableIdArray& ids);
    // The chosen ids that still exist, in chosen order, and every other row's id in row order.
    void GetSelectionSplit(CTableIdArray& chosen, CTableIdArray& others) const;

    CTableIdArray Selection;
};
