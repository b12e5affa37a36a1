#include "TerminalMonitorThread.h"

#include "Atoi.h"
#include "LogFile.h"
#include "MonitorMessageFlags.h"
#include "MonitorTextLists.h"
#include "PropertyList.h"
#include "RuntimeTableWriters.h"
#include "StringEx.h"
#include "TerminalReportedSettings.h"

#include <array>
#include <cstdio>

namespace {

// The longest module-setting line a terminal may send.
constexpr size_t kLongestModuleLine = 1023;

// A statistics time: the digits without their full stops, so 1234.56 reads 123456.
uint32_t ReadSampleTime(std::string value)
{
    std::erase(value, '.');
    return static_cast<uint32_t>(Atoi64(value));
}

// Attributes that identify the terminal or decide what it may do: only administrators change them.
bool IsProtectedAttribute(std::string_view line)
{
    static constexpr std::array<std::string_view, 5> kProtected = {"MAC", "Name", "Type", "Disabled", "Permissions"};
    const std::string_view name = TrimSpace(line.substr(0, line.find('=')));
    for (const std::string_view protectedName : kProtected)
        if (EqualNoCase(name, protectedName)) return true;
    return false;
}

}  // namespace

int CTerminalMonitorThread::OnTerminalServers(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message)
{
    const uint16_t flags = message.GetFlags();
    if (IsRequest(flags) && (flags & kResponse) == 0) return SendServerList(socket, message.GetPayloadString(true));
    if (!IsPlainResponse(flags)) return 1;
    if (terminalId <= 0) return 1;
    const CStringArrayEx items = SplitList(message.GetPayloadString(false), '\n');
    const std::string terminalList = ListItem(items, 0);
    const std::string userList = ListItem(items, 1);
    std::string combined = terminalList;
    if (!userList.empty()) combined = terminalList.empty() ? userList : terminalList + "," + userList;
    std::string groupOnTop = ListItem(items, 2);
    if (items.size() < 3)
    {
        const size_t colon = combined.find(':');
        groupOnTop = colon == std::string::npos ? std::string() : combined.substr(0, colon);
    }

    bool changed = false;
    const std::string userName = ListItem(items, 3);
    if (!EqualNoCase(userName, currentUserName))
    {
        SetCurrentUser(userName);
        changed = true;
    }
    m_configuredUserName = ListItem(items, 4);
    sessionAccount = ListItem(items, 5);
    CDBThread& db = *m_services.db;
    const auto storeProperty = [&](const char* property, const std::string& value, std::string& last) {
        if (EqualNoCase(value, last)) return;
        SetTerminalProperty(db, terminalId, property, value);
        last = value;
        changed = true;
    };
    storeProperty("TERMINALSERVERS", combined, m_reported.terminalServers);
    if (!EqualNoCase(userList, m_reported.userServers))
    {
        if (currentUserId > 0)
        {
            SetUserProperty(db, currentUserId, terminalId, "TERMINALSERVERS", userList);
            m_reported.userServers = userList;
        }
        changed = true;
    }
    storeProperty("GROUPONTOP", groupOnTop, m_reported.groupOnTop);
    storeProperty("SCREENINFO", ListItem(items, 6), m_reported.screenInfo);
    if (changed && m_usesServerGroups) TakeGroupConnections(combined);
    return 1;
}

void CTerminalMonitorThread::TakeGroupConnections(const std::string& combinedList)
{
    for (const std::string& item : SplitList(combinedList, ','))
    {
        const size_t colon = item.find(':');
        if (colon == std::string::npos) continue;
        TerminalGroup* group = FindTerminalGroupByName(item.substr(0, colon));
        if (!group) continue;
        const std::string addressList = item.substr(colon + 1);
        const CStringArrayEx addresses = SplitList(addressList, ';');
        const int64_t now = Now();
        if (group->servers.MarkConnectedServers(addresses, now) == 0) continue;
        ReleaseWorkSlot();
        UpdateEvenloadAdjustments(group->id, addressList);
        group->connected = true;
        group->connectedTime = now;
    }
}

int CTerminalMonitorThread::OnModuleSettings(TerminalMonitorSocket&, TerminalMonitorMsg30& message)
{
    if (terminalId <= 0) return 1;
    const std::string text = message.GetPayloadString(true);
    try
    {
        size_t start = 0;
        for (;;)
        {
            const size_t end = text.find('\n', start);
            const std::string_view line = std::string_view(text).substr(start, end - start);
            if (line.size() > kLongestModuleLine)
                GetLogFile().Log(LOG_THREADS, "module setting of terminal %s skipped: line of %zu characters\n",
                                 terminalName.c_str(), line.size());
            else
                StoreModuleSetting(*m_services.db, terminalId, std::string(line));
            if (end == std::string::npos) break;
            start = end + 1;
        }
    }
    catch (const std::exception& error)
    {
        GetLogFile().Log(LOG_DATABASE, "module settings of terminal %s: %s\n", terminalName.c_str(), error.what());
    }
    return 1;
}

int CTerminalMonitorThread::OnAttributeValues(TerminalMonitorSocket&, TerminalMonitorMsg30& message)
{
    if (terminalId <= 0) return 1;
    try
    {
        for (const std::string& line : SplitList(message.GetPayloadString(true), '\n'))
        {
            if (IsProtectedAttribute(line))
                GetLogFile().Log(LOG_SECURITY, "terminal %s may not change its attribute: %s\n", terminalName.c_str(),
                                 line.substr(0, line.find('=')).c_str());
            else
                UpdateTerminalAttribute(*m_services.db, terminalId, line);
        }
    }
    catch (const std::exception& error)
    {
        GetLogFile().Log(LOG_DATABASE, "attributes of terminal %s: %s\n", terminalName.c_str(), error.what());
    }
    return 1;
}

int CTerminalMonitorThread::OnTermStats(TerminalMonitorSocket&, TerminalMonitorMsg30& message)
{
    if (!IsPlainResponse(message.GetFlags())) return 1;
    const std::string text = message.GetPayloadString(true);
    Write([id = terminalId, text](CDBThread& db) { SetTerminalProperty(db, id, "TERMSTATS", text); });
    const CPropertyList items(text, ';');
    bool hasUpTime = false;
    bool hasIdleTime = false;
    uint32_t upTime = 0;
    uint32_t idleTime = 0;
    for (size_t index = 0; index < items.size(); ++index)
    {
        std::string name;
        std::string value;
        items.GetNameValueAt(index, name, value);
        if (name == "UPTIME")
        {
            upTime = ReadSampleTime(value);
            hasUpTime = true;
        }
        else if (name == "IDLETIME")
        {
            idleTime = ReadSampleTime(value);
            hasIdleTime = true;
        }
    }
    if (!hasUpTime || !hasIdleTime) return 1;
    if (m_reported.firstSampleTaken)
    {
        const uint32_t up = upTime - m_reported.previousUpTime;
        const uint32_t idle = idleTime - m_reported.previousIdleTime;
        const double load = up > 0 ? (1.0 - static_cast<double>(idle) / up) * 100.0 : 0.0;
        std::array<char, 64> formatted{};
        std::snprintf(formatted.data(), formatted.size(), "%.2f", load);
        Write([id = terminalId, load = std::string(formatted.data())](CDBThread& db) {
            SetTerminalProperty(db, id, "CPULOAD", load);
        });
    }
    m_reported.previousUpTime = upTime;
    m_reported.previousIdleTime = idleTime;
    m_reported.firstSampleTaken = true;
    return 1;
}

int CTerminalMonitorThread::OnCpuInfo(TerminalMonitorSocket&, TerminalMonitorMsg30& message)
{
    if (IsPlainResponse(message.GetFlags()))
        SetTerminalProperty(*m_services.db, terminalId, "CPUINFO", message.GetPayloadString(true));
    return 1;
}

int CTerminalMonitorThread::OnIpSettings(TerminalMonitorSocket&, TerminalMonitorMsg30& message)
{
    const uint16_t flags = message.GetFlags();
    if ((flags & kResponse) == 0) return 1;
    const std::string value = (flags & kRejected) != 0 ? "Not Supported" : message.GetPayloadString(true);
    SetTerminalProperty(*m_services.db, terminalId, "IPSETTINGS", value);
    return 1;
}
