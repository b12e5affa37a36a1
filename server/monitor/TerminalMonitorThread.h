#pragma once
// The message-protocol monitor of one running terminal, run on its connection's thread: key
// exchange, server role, identity requests, answers to the terminal's messages, polls, and the
// end of the session as an exit status.
#include "DataTable.h"
#include "DescriptorWatch.h"
#include "Int64Array.h"
#include "MonitorServices.h"
#include "SessionKey.h"
#include "SessionWake.h"
#include "TerminalCommandNotices.h"
#include "TerminalGroup.h"
#include "TerminalReportState.h"
#include "TerminalMonitorMsg30.h"
#include "TerminalMonitorSocket.h"
#include "ThreadDataArray.h"
#include "platform/Event.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

struct LocalEventHistoryRow;
class CBlob;

class CTerminalMonitorThread
{
public:
    // The end of the session: a receive time-out of a poll.
    static constexpr uint32_t kAnswerTimedOut = 0xFFFFFFFF;
    static constexpr int kAnswerDeadlineMs = 2000;
    static constexpr int kWaitSliceMs = 500;
    // The terminal's statistics are asked for and written again after this.
    static constexpr int kStatisticsPeriodMs = 30000;

    CTerminalMonitorThread(const MonitorServices& services, SlotPtr slot, int socket);
    // Writes what the session still has queued.
    ~CTerminalMonitorThread();
    CTerminalMonitorThread(const CTerminalMonitorThread&) = delete;
    CTerminalMonitorThread& operator=(const CTerminalMonitorThread&) = delete;

    // Taken from the slot and the connection before the session runs.
    std::string mac;
    int64_t terminalId = -1;
    std::string terminalName;
    std::string terminalAddress;
    std::string peerAddress;
    std::string localAddress;
    std::function<bool()> stopping;
    // The account the terminal's session runs under ("domain\nuser" or "user"), as it reports it.
    std::string sessionAccount;
    // The user the terminal reports as logged in; -1 for none or an unknown name.
    int64_t currentUserId = -1;
    std::string currentUserName;

    // The session; 0 when the server stopped or the peer closed, the socket's error code, -1 for
    // a failure inside, or kAnswerTimedOut.
    uint32_t ThreadFunction();

    int DispatchMessage(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);

    // Look-ups and runtime rows.
    int LoadTerminalProperties();
    int LookUpTerminalId();
    int64_t FindUserByName(const std::string& name);
    int64_t FindUserByCard(const std::string& card);
    // Queues the statistics row's write (with the connection row's, for a complete identity).
    void UpdateTerminalStats(bool identityIncomplete);
    TerminalGroup* FindTerminalGroup(int64_t groupId);
    TerminalGroup* FindTerminalGroupByName(const std::string& name);

    // Terminal-server groups of the terminal and of its logged-in user.
    void FillTerminalGroup(TerminalGroup& group, const CDataTable& groups, int64_t row);
    void LoadTerminalGroups();
    void AddUserGroups(int64_t userId);
    void RemoveUserGroups();
    bool UsesServerGroups() const { return m_usesServerGroups; }

    // Session resets on the groups' terminal servers, through their monitors.
    std::vector<CInt64Array> CollectGroupServers(const CInt64Array& groupIds);
    void StartGroupSessionCollection(int64_t groupId, CInt64Array& serverIds);
    void WaitForGroupSessions(int64_t groupId, const CInt64Array& serverIds, double earliest,
                              std::chrono::steady_clock::time_point deadline, CDataTable& sessions);
    void StopSessionCollection(const CInt64Array& serverIds);
    void FindAccountSessions(int64_t groupId, const std::string& account, const CDataTable& sessions,
                             CTableRowArray& rows);
    void FilterSessionsByDomain(const CDataTable& sessions, const std::string& domain, const CTableRowArray& subset,
                                CTableRowArray& rows);
    void FindAddressSessions(const CDataTable& sessions, CTableRowArray& rows);
    void ResetTerminalSessions();
    void ResetUserSessions();

    // A different user reported at the terminal: login rows, user groups and history events.
    void SetCurrentUser(const std::string& name);
    // Queues LogoffUser on the user's other terminals and waits up to 5 s for their confirmations.
    void LogoffUserElsewhere(int64_t userId);
    // The terminal's queued commands, on the master only; the number of rows read.
    int ExecuteTerminalCommands(TerminalMonitorSocket& socket);

    // The process-wide server-choice lock, held until the returned lock ends, and work slots.
    static std::unique_lock<std::mutex> LockServerChoice();
    void AcquireWorkSlot(int waitMs);
    void ReleaseWorkSlot();
    bool HoldsWorkSlot() const { return m_holdsWorkSlot; }

    // Where the terminal shows a display client and at what pixel size.
    int GetGroupScreen(int64_t groupId);
    int GetGroupDisplaySize(int64_t groupId, int& width, int& height);
    int GetScreenSize(int screen, int& width, int& height);

    // The Evenload server choice: answers a code-10 request with the servers of the terminal's
    // display clients, best first, and whether the terminal must wait before it logs on.
    int SendServerList(TerminalMonitorSocket& socket, const std::string& request);
    void BuildTerminalServerGroupList(TerminalGroup& group, const std::string& userName, std::string& list, bool& wait,
                                      bool& error);
    // Returns whether the first choice is over its CPU limit (OK to queue).
    bool SelectServers(TerminalGroup& group, const std::string& userName);
    std::vector<int64_t> RankGroupServers(int64_t groupId, const std::string& userName, bool& loadBalanced,
                                          bool& okToQueue);
    // Re-scores the group's servers and reads its EvenloadLoad rows.
    void LoadGroupServerLoads(int64_t groupId, CDataTable& loads);
    void ExpireQueueEntry(int64_t serverId);
    void UpdateFailedServers(TerminalGroup& group);
    // Adjustment rows: written by a selection, moved by the terminal's connection report, expired after 30 s.
    void AddEvenloadAdjustments(int64_t groupId, const std::vector<int64_t>& serverIds);
    void UpdateEvenloadAdjustments(int64_t groupId, const std::string& addresses);
    void ExpireEvenloadAdjustments();
    bool AdjustmentsPending() const { return m_adjustmentsPending; }
    // A workstation display client: the one entry for the requested workstation, waiting while its
    // virtual machine is not ready; error when the inventory does not know the machine.
    void BuildWorkstationGroupList(const TerminalGroup& group, const std::string& workstationId, std::string& list,
                                   bool& wait, bool& error);
    // The new VMCommands row id, or -1 when none was written.
    int64_t QueueVirtualMachineCommand(int64_t serverId, const std::string& objectType, const std::string& objectId,
                                       const std::string& command, const CDataTable* parameter, bool waitForAnswer);

    const CDataTable& TerminalProperties() const { return m_terminalProperties; }
    const std::string& ConfiguredUserName() const { return m_configuredUserName; }
    std::vector<TerminalGroup>& Groups() { return m_groups; }

private:
    using Clock = std::chrono::steady_clock;
    using Handler = int (CTerminalMonitorThread::*)(TerminalMonitorSocket&, TerminalMonitorMsg30&);
    struct SessionEnd
    {
        uint32_t status;
    };

    void ReceiveAndDispatch(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message, int waitMs);
    // True when the socket has bytes (or its end) to read; false after the wait, a stop or a
    // command.
    bool WaitForSocket(int waitMs);
    // A poll or command has gone unanswered for the whole deadline.
    bool AnswerOverdue() const;
    // Without waiting: whether bytes (or the connection's end) wait on the socket.
    bool SocketHasBytes() const;
    // The commands reason of the wake: whether the terminal may have new commands.
    bool TakeCommandsChange();
    void RunMainLoop(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    void SendInformationRequests(TerminalMonitorSocket& socket);
    void SendPoll(TerminalMonitorSocket& socket);
    bool IsMaster() const;
    bool IsStopping() const;
    int64_t ElapsedMs(Clock::time_point since) const;
    // Seconds since 1970, from the services' clock when they have one.
    int64_t Now() const;
    int Period(int milliseconds) const;

    // The runtime write through the services' queue, or at once without one; `newRow` asks for
    // the queue's next pass at once.
    void Write(std::function<void(CDBThread&)> write, bool newRow = false);
    // Whether the statistics are to be written (and asked for) again.
    bool StatisticsDue();

    void CheckIdentityComplete();
    void OnIdentityComplete();
    void ClearBootStatus();

    int SendServerRole(TerminalMonitorSocket& socket, int role);
    int SendLogoffRequest(TerminalMonitorSocket& socket, uint16_t flags);
    int SendShadowRequest(TerminalMonitorSocket& socket, bool start, const std::string& text);
    int SendDialogRequest(TerminalMonitorSocket& socket, int64_t commandId, const std::string& title,
                          const std::string& text, const std::string& buttons, int32_t timeoutMs);
    int SendDisabledServers(TerminalMonitorSocket& socket, const std::string& text);
    int SendDisabledServerList(TerminalMonitorSocket& socket);
    void GetDisabledTerminalServers(CDataTable& result);
    void AppendGroups(const std::string& groupIds, bool userGroups);
    bool TerminalServerMonitoringAvailable();
    // An auto-reset event set at every change of the table from now on, for as long as it lives.
    std::shared_ptr<CEvent> WatchTable(const std::string& table) const;
    void SendLogOffs(const CDataTable& sessions, const CTableRowArray& rows);
    void AddEventHistory(const LocalEventHistoryRow& row);
    void AddLocalEventHistory(const LocalEventHistoryRow& row);

    // Terminal commands (TerminalMonitorCommands.cpp).
    void ExecuteCommandLine(TerminalMonitorSocket& socket, const CDataTable& commands, int64_t row);
    void ExecuteCommandFunction(TerminalMonitorSocket& socket, const CDataTable& commands, int64_t row);
    void ShowDialog(TerminalMonitorSocket& socket, const CBlob& blob, int64_t id, const std::string& issuedBy);
    void AddCommandEvent(const std::string& parameter, const std::string& value, const std::string& objectType,
                         int64_t objectId, const std::string& objectName, const std::string& issuedBy,
                         const std::string& description, bool sendFailed);
    // "" when the password was changed, else the reason for the terminal.
    std::string ChangePassword(const std::string& payload, int64_t& userId);

    // Handlers of the message codes.
    static Handler HandlerFor(uint16_t code);
    int OnUnknownCode(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int IgnoreMessage(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int RefuseUnidentified(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnVersionQuery(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnBootromVersion(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnHardwareModel(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnMacAddress(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnFirmwareVersion(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnTerminalAddress(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnServerAddress(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnHostname(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnDatabaseStatement(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnSessionKey(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnReloadConfiguration(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    // Reports and requests of the terminal, statistics, trees, cameras and overlays.
    int OnTerminalServers(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnModuleSettings(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnAttributeValues(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnTermStats(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnCpuInfo(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnIpSettings(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnBuildNumber(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnPermissionCheck(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnTerminalData(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnTerminalStats(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnGroupInfo(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnTerminalTree(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnCameraData(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnOverlayStatus(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnCameraTree(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    void TakeGroupConnections(const std::string& combinedList);
    int OnUserLogin(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnLogoffOtherTerminals(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnUserLoggedOff(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnCommandAnswer(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnPasswordChange(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnShadowEvent(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    int OnTerminalEvent(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message);
    // Codes 3 to 8: a plain response stores the text, a request is refused.
    int OnIdentityText(TerminalMonitorSocket& socket, TerminalMonitorMsg30& message, std::string& member);

    MonitorServices m_services;
    SlotPtr m_slot;
    int m_socket;
    // Set for the socket's bytes and, through the notices' list told by m_commandsListener which
    // terminal this is, for its commands. Without that list every change of TerminalCommands
    // signals m_commandsEvent, watched like the socket.
    std::shared_ptr<CSessionWake> m_wake;
    std::shared_ptr<CTerminalCommandNotices::Listener> m_commandsListener;
    std::shared_ptr<CEvent> m_commandsEvent;
    CDescriptorWatch::Watch m_socketWatch;
    CDescriptorWatch::Watch m_commandsWatch;

    std::string m_firmwareVersion;
    std::string m_hardwareModel;
    std::string m_bootromVersion;
    std::string m_hostName;
    std::string m_serverAddress;
    std::string m_configuredUserName;
    CDataTable m_terminalProperties;
    CDataTable m_userProperties;
    bool m_usesServerGroups = false;
    std::vector<TerminalGroup> m_groups;
    TerminalReportState m_reported;

    Clock::time_point m_lastRequest;
    Clock::time_point m_lastStatisticsRequest;
    bool m_answerPending = false;
    bool m_identityComplete = false;
    bool m_statisticsDue = true;
    // Set by the write that added the statistics row: the row is written again at the next
    // message, as it was when the write ran at once.
    std::shared_ptr<std::atomic<bool>> m_statisticsAdded = std::make_shared<std::atomic<bool>>(false);
    bool m_statisticsQueued = false;
    uint64_t m_writeSession = 0;
    bool m_holdsWorkSlot = false;
    bool m_adjustmentsPending = false;
    bool m_refresh = true;
    int m_pollsDue = 0;
    uint32_t m_consoleCount = 0;
    SessionKeyHalf m_ownKeyHalf{};

    bool m_commandsChanged = false;
    bool m_checkCommands = false;
    std::string m_shadowIssuer;
    // The user whose code-18 login this session answered last.
    int64_t m_loginAnsweredUserId = -1;
};
