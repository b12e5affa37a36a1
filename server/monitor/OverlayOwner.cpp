#include "OverlayOwner.h"

#include "Atoi.h"
#include "BoundStatement.h"

int64_t GetOverlayOwnerGroup(CDBThread& db, int64_t overlayId)
{
    const std::string groupId =
        SelectText(db,
                   "Select OverlayOwner.GroupId from OverlayOwner join TerminalServerGroups on "
                   "OverlayOwner.GroupId = TerminalServerGroups.id where OverlayOwner.OverlayId = ?",
                   {overlayId});
    return groupId.empty() ? -1 : Atoi64(groupId);
}
