#pragma once
// The pick list from which a terminal chooses its display clients or, when it does not use
// them, its terminal servers; the terminal's `UseServerGroups` decides which list is read and
// written.
#include "TerminalServerSelection.h"

#include <string>

class CNodeConfiguration;

class CTSGroupSelection : public CTerminalServerSelection
{
public:
    CTSGroupSelection();

    void Attach(CNodeConfiguration* terminal, const std::string& attribute);
    void SetGroupMode(bool groups);
    // The multi-session flag is taken by neither filter.
    void SetFilter(bool multiSession, bool loadBalanced, bool rdp, bool metaframe, bool deviceServices);
    void Load();
    void LoadSelection();
    void FillLists(CTableIdArray& selected, CTableIdArray& available);
    void SaveSelection(const CTableIdArray& ids, bool impose);

    CNodeConfiguration* Terminal = nullptr;
    bool GroupMode = false;

private:
    bool UsesGroups() const;
    std::string ListAttribute() const { return UsesGroups() ? "TerminalServerGroup" : "TerminalServer"; }
};
