#pragma once
// When the right pane refreshes its page: per node kind and tab, the tables whose changes matter,
// the reload flag and whether the tabs are set up again; and whether a change row concerns the
// node shown.
#include "DataTable.h"

#include <cstdint>
#include <string>
#include <vector>

struct TREEITEMDATA;

enum class ReloadRule
{
    Off,
    On,
    // On when the first `EventHistory` change row is a "delete" (the log was cleared).
    IfDeleted,
};

struct CPageRefresh
{
    bool refresh = true;
    // Empty: any change refreshes.
    std::vector<std::string> tables;
    ReloadRule reload = ReloadRule::Off;
    // The tabs are set up anew when the display client's sub-kind differs from the one shown before.
    bool retabOnSubKind = false;
    // The page runs on the view's server rather than the document's.
    bool viewServer = false;
};

CPageRefresh ChoosePageRefresh(uint32_t kind, uint32_t subKind, int tab);
// Whether the change rows (none: a refresh without changes) ask for the refresh.
bool WantsRefresh(const CPageRefresh& rule, const CDataTable* changes);
bool ReloadFlag(const CPageRefresh& rule, const CDataTable* changes);
// Whether the change row concerns the node; a row matching no rule concerns nothing.
bool ChangeConcernsNode(const CDataTable& changes, int64_t row, const TREEITEMDATA& node);
