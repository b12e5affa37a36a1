#pragma once
// The snapshot rows a vCenter server returns for a machine, made ready for the tree: each row's
// `Parent` is the `Id` of the row its `ParentIdx` names ("" for none or an index outside the
// table), a first row standing for the machine's current state goes, and when snapshots remain a
// marker row "Current Machine State" stands under the current snapshot. Without that row there is
// no marker.
#include <string>

class CDataTable;

inline constexpr const char* kSnapshotMarkerType = "marker";

// The current snapshot's id, empty when the rows hold no current-state row.
std::string LinkSnapshotRows(CDataTable& rows);
