#include "TerminalMonitorThread.h"

#include "Atoi.h"
#include "BoundStatement.h"
#include "CameraConfiguration.h"
#include "GroupNames.h"
#include "GroupTrees.h"
#include "LogFile.h"
#include "MonitorMessageFlags.h"
#include "MonitorReplies.h"
#include "OverlayOwner.h"
#include "PropertyList.h"

namespace {

constexpr int kCameraRequest = 1;
constexpr int kCameraStatus = 3;
constexpr int kOverlayRequest = 52;
constexpr int kOverlayStatus = 53;

struct StatusTable
{
    const char* table;
    const char* keyColumn;
    const char* idItem;
};

// The items of a status report, each as the row of one property, in one statement.
void WriteStatus(CDBThread& db, int64_t terminalId, const StatusTable& target, CPropertyList items)
{
    if (const int cmd = items.FindProperty("cmd"); cmd >= 0) items.erase(items.begin() + cmd);
    const int idItem = items.FindProperty(target.idItem);
    if (idItem < 0) return;
    const int64_t id = Atoi64(items.GetValue(static_cast<size_t>(idItem)));
    items.erase(items.begin() + idItem);
    if (items.empty()) return;
    std::string sql = std::string("Replace into ") + target.table + " (TerminalId, " + target.keyColumn +
                      ", Property, Value) values ";
    std::vector<BoundValue> values;
    for (size_t index = 0; index < items.size(); ++index)
    {
        sql += index == 0 ? "(?, ?, ?, ?)" : ", (?, ?, ?, ?)";
        values.insert(values.end(), {terminalId, id, items.GetName(index), items.GetValue(index)});
    }
    RunBound(db, sql, values);
}

// Each camera must be one the overlay may show or lie below one of them in the camera tree.
bool OverlayAllowsCameras(CDBThread& db, int64_t overlayId, const CTableIdArray& cameraIds)
{
    CDataTable allowedRow;
    RunBound(db, "Select Value from Overlays where OverlayId = ? and Attribute = 'Cameras'", {overlayId},
             {.result = &allowedRow});
    if (allowedRow.GetRowCount() == 0) return false;
    const CTableIdArray allowed = ParseIdList(allowedRow.GetStringAt(0, 0));
    for (int64_t index = 0; index < cameraIds.GetSize(); ++index)
    {
        const int64_t camera = cameraIds.GetAt(index);
        if (allowed.Find(camera) >= 0) continue;
        CInt64Array chain;
        GetServerGroupTrees().GetAncestors(CGroupTrees::CameraTree, camera, chain);
        bool below = false;
        for (int64_t link = 1; link < chain.GetSize() && !below; ++link) below = allowed.Find(chain.GetAt(link)) >= 0;
        if (!below) return false;
    }
    return true;
}

}  // namespace

int CTerminalMonitorThread::OnCameraData(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    const uint16_t flags = message.GetFlags();
    const CPropertyList items(message.GetPayloadString(true), '\n');
    const int cmd = Atoi(items.GetProperty("cmd"));
    CDBThread& db = *m_services.db;
    if (IsRequest(flags))
    {
        if (cmd != kCameraRequest) return 1;
        CPropertyList answer(std::string_view(), '\n');
        answer.Add(items[static_cast<size_t>(items.FindProperty("cmd"))]);
        if (const int overlay = items.FindProperty("ovl_id"); overlay >= 0) answer.Add(items[static_cast<size_t>(overlay)]);
        // Camera addresses are for identified terminals only.
        if (items.FindProperty("cam_id") < 0 || terminalId <= 0)
        {
            SendTextReply(socket, 55, kMalformedReply, answer.Join());
            return 1;
        }
        uint16_t replyFlags = kAcceptedReply;
        const CTableIdArray cameraIds = ParseIdList(items.GetProperty("cam_id"));
        const int64_t overlayId = Atoi64(items.GetProperty("ovl_id"));
        if (overlayId != 0 && !OverlayAllowsCameras(db, overlayId, cameraIds)) replyFlags = kMalformedReply;
        for (int64_t index = 0; index < cameraIds.GetSize(); ++index)
            if (!AddCameraConfiguration(db, cameraIds.GetAt(index), static_cast<int>(index) + 1, answer, nullptr))
                replyFlags = kMalformedReply;
        SendTextReply(socket, 55, replyFlags, answer.Join());
        return 1;
    }
    if ((flags & kResponse) != 0 && cmd == kCameraStatus && terminalId > 0)
        WriteStatus(db, terminalId, {"CameraStatus", "CameraId", "cam_id"}, items);
    return 1;
}

int CTerminalMonitorThread::OnOverlayStatus(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    const uint16_t flags = message.GetFlags();
    const CPropertyList items(message.GetPayloadString(false), '\n');
    const int cmd = Atoi(items.GetProperty("cmd"));
    CDBThread& db = *m_services.db;
    if (IsRequest(flags))
    {
        if (cmd != kOverlayRequest) return 1;
        const int64_t overlayId = Atoi64(items.GetProperty("ovl_id"));
        CPropertyList answer(std::string_view(), '\n');
        answer.AddProperty("cmd", kOverlayRequest);
        const int64_t owner = terminalId > 0 ? GetOverlayOwnerGroup(db, overlayId) : -1;
        int width = 0;
        int height = 0;
        const bool done = owner != -1 && GetGroupDisplaySize(owner, width, height) == 0 &&
                          AddOverlayConfiguration(db, overlayId, width, height, answer) == kOverlayDone;
        SendTextReply(socket, 56, done ? kAcceptedReply : kRefusedReply, answer.Join());
        return 1;
    }
    if ((flags & kResponse) != 0 && cmd == kOverlayStatus && terminalId > 0)
        WriteStatus(db, terminalId, {"OverlayStatus", "OverlayId", "ovl_id"}, items);
    return 1;
}
