#include "TerminalMonitorThread.h"

#include "Atoi.h"
#include "BoundStatement.h"
#include "GroupNames.h"
#include "MonitorTextLists.h"
#include "VideoModeString.h"

namespace {

std::string ScreenAttribute(int screen, const char* suffix)
{
    return "Screen" + std::to_string(screen) + suffix;
}

}  // namespace

int CTerminalMonitorThread::GetGroupScreen(int64_t groupId)
{
    if (Atoi(GroupValue(m_terminalProperties, "NumberOfMonitors")) == 1) return 0;
    const int screens = Atoi(GroupValue(m_terminalProperties, "NumberOfScreens"));
    for (int screen = 1; screen <= screens; ++screen)
    {
        const std::string groups = GroupValue(m_terminalProperties, ScreenAttribute(screen, "_ServerGroups").c_str());
        if (ParseIdList(groups).Find(groupId) >= 0) return screen;
    }
    if (currentUserId != -1 && ParseIdList(GroupValue(m_userProperties, "TerminalServerGroup")).Find(groupId) >= 0)
        return Atoi(GroupValue(m_terminalProperties, "SentrelMainScreen"));
    return -1;
}

int CTerminalMonitorThread::GetGroupDisplaySize(int64_t groupId, int& width, int& height)
{
    CDataTable overrides;
    RunBound(*m_services.db,
             "Select Attribute, Value from ConfigurationOverride where ObjectId = ? and ObjectType = 'Terminal' and "
             "OverrideObjectType = 'TerminalServerGroup' and OverrideObjectId = ?",
             {terminalId, groupId}, {.result = &overrides});
    width = Atoi(overrides.LookupStringByString("Attribute", "WIDTH", "Value"));
    height = Atoi(overrides.LookupStringByString("Attribute", "HEIGHT", "Value"));
    if (width != 0 && height != 0) return 0;
    const int screen = GetGroupScreen(groupId);
    if (screen == -1) return -1;
    return GetScreenSize(screen, width, height);
}

int CTerminalMonitorThread::GetScreenSize(int screen, int& width, int& height)
{
    if (screen != 0 && Atoi(GroupValue(m_terminalProperties, "NumberOfMonitors")) != 1)
    {
        width = Atoi(GroupValue(m_terminalProperties, ScreenAttribute(screen, "_Width").c_str()));
        height = Atoi(GroupValue(m_terminalProperties, ScreenAttribute(screen, "_Height").c_str()));
        return 0;
    }
    width = 0;
    height = 0;
    CVideoModeString(GroupValue(m_terminalProperties, "VideoMode")).GetVideoMode(width, height);
    return 0;
}
