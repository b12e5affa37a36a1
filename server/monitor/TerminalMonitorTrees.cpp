#include "TerminalMonitorThread.h"

#include "Atoi.h"
#include "LogFile.h"
#include "MonitorMessageFlags.h"
#include "MonitorReplies.h"
#include "MonitorTextLists.h"
#include "PropertyList.h"
#include "TreeLevelQuery.h"

#include <algorithm>
#include <numeric>

namespace {

const TreeLevelSource& TerminalLevels()
{
    static const TreeLevelSource source{
        CGroupTrees::TerminalTree,
        "Select Tree.*, MonitorConnections.State from Tree left join MonitorConnections on "
        "MonitorConnections.TerminalId = Tree.TerminalId where Tree.ParentId = ?",
        "Terminals", "TerminalId"};
    return source;
}

const TreeLevelSource& CameraLevels()
{
    static const TreeLevelSource source{CGroupTrees::CameraTree, "Select * from CameraTree where CameraTree.ParentId = ?",
                                        "Cameras", "CameraId"};
    return source;
}

enum class LevelAnswer
{
    Done,
    // Fewer than two request lines.
    Malformed,
};

LevelAnswer AnswerTreeLevel(CDBThread& db, const TreeLevelSource& source, TerminalMonitorSocket& socket,
                            TerminalMonitorMsg30& message)
{
    const uint16_t flags = message.GetFlags();
    if ((flags & kResponse) != 0)
    {
        TerminalMonitorMsg30 reply;
        reply.SendErrorReply(socket, message.GetCode());
        return LevelAnswer::Done;
    }
    if (!IsRequest(flags)) return LevelAnswer::Done;
    const CStringArrayEx lines = SplitList(message.GetPayloadString(false), '\n');
    if (lines.size() < 2) return LevelAnswer::Malformed;
    const int64_t nodeId = Atoi64(lines[1]);
    const CPropertyList filters(ListItem(lines, 3), ';');

    CDataTable level;
    QueryTreeLevel(db, source, level, nodeId, ListItem(lines, 2), filters, (flags & kNotFound) != 0);
    std::vector<int64_t> order(static_cast<size_t>(level.GetRowCount()));
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [&](int64_t a, int64_t b) { return CompareTreeRows(level, a, b) < 0; });
    std::vector<std::string> answer = {lines[0]};
    for (const int64_t row : order)
        answer.push_back(level.GetString(row, source.keyColumn) + ":" + level.GetString(row, "Name") + ";" +
                         level.GetString(row, "Type"));
    SendTextReply(socket, message.GetCode(), kResponse, JoinLines(answer));
    return LevelAnswer::Done;
}

}  // namespace

int CTerminalMonitorThread::OnTerminalTree(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    if (AnswerTreeLevel(*m_services.db, TerminalLevels(), socket, message) == LevelAnswer::Done) return 1;
    GetLogFile().Log(LOG_THREADS, "terminal %s sent a tree request of fewer than two lines\n", mac.c_str());
    throw SessionEnd{static_cast<uint32_t>(-1)};
}

int CTerminalMonitorThread::OnCameraTree(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    if (AnswerTreeLevel(*m_services.db, CameraLevels(), socket, message) == LevelAnswer::Done) return 1;
    GetLogFile().Log(LOG_THREADS, "terminal %s sent a camera tree request of fewer than two lines\n", mac.c_str());
    throw SessionEnd{static_cast<uint32_t>(-1)};
}
