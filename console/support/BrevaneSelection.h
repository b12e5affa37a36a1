#pragma once
// The pick list of management servers for one terminal or terminal group: the server rows and the
// ids chosen in the configuration's `Brevanes` attribute.
#include "ServerSelection.h"

#include <string>

class CNodeConfiguration;

class CBrevaneSelection : public CServerSelection
{
public:
    CBrevaneSelection();

    // Binds to the configuration's attribute and reloads the server rows.
    void SetConfiguration(CNodeConfiguration* configuration, const std::string& attribute);
    // The attribute's effective value into the chosen ids.
    void LoadSelection();
    void SaveSelection(const CTableIdArray& ids, bool useGroupValue);

    CNodeConfiguration* Configuration = nullptr;
    std::string Attribute = "Brevanes";
};
