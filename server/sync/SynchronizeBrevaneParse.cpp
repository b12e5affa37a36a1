// Dispatch of received messages and the link-control handlers: versions, claims, keep-alives,
// console counts, the master's notices and unknown codes.
#include "SynchronizeBrevane.h"

#include "DataTable.h"
#include "LogFile.h"
#include "SyncMessageCodes.h"
#include "SyncPayload.h"
#include "SyncRequests.h"
#include "SyncSettings.h"

#include <memory>

void CSynchronizeBrevane::Malformed(const char* what)
{
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::ParseMessage() - malformed %s message (type %u, length %u) from peer %s\n",
                     what, m_message.GetCode(), m_message.GetLength(), GetPeerAddress().c_str());
    throw CSyncLinkEnd("malformed message");
}

namespace {

// A change the master replicates: a configuration statement request that awaits no answer. The
// history is not copied, so its changes need no deferring.
bool IsReplicatedChange(const TerminalMonitorMsg& message)
{
    const uint16_t code = message.GetCode();
    const uint16_t flags = message.GetFlags();
    const bool statement = code == SYNC_MSG_SUBMIT_QUERY || code == SYNC_MSG_SUBMIT_QUERIES ||
                           code == SYNC_MSG_SUBMIT_MULTIPLE_QUERIES;
    return statement && (flags & kSyncRequest) && !(flags & (kSyncResponse | kSyncWantsResult));
}

}  // namespace

uint16_t CSynchronizeBrevane::ResponseFlags() const
{
    const bool encrypt = (m_message.GetFlags() & kSyncEncrypted) && m_encryptedSending;
    return static_cast<uint16_t>(kSyncResponse | (encrypt ? kSyncEncrypted : 0));
}

int CSynchronizeBrevane::ParseMessage(int& index)
{
    index = -1;
    const uint16_t code = m_message.GetCode();
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::ParseMessage() - Parse message from remote. Type %d\n", code);
    if (m_proving && (code == SYNC_MSG_ELECT_MASTER || code == SYNC_MSG_DEFER_MASTER) &&
        !(m_message.GetFlags() & kSyncResponse))
    {
        m_earlyClaims.push_back(m_message);
        return 0;
    }
    if (m_deferChanges && IsReplicatedChange(m_message))
    {
        m_deferredChanges.push_back(m_message);
        return 0;
    }
    switch (code)
    {
    case SYNC_MSG_KEEPALIVE: return 0;
    case SYNC_MSG_PROTOCOL_VERSION: return ParseVersionMsg(index);
    case SYNC_MSG_ELECT_MASTER:
    case SYNC_MSG_DEFER_MASTER: index = 0; return 1;
    case SYNC_MSG_SUBMIT_QUERY: return ParseQueryMsg(index, false);
    case SYNC_MSG_SUBMIT_HISTORY_QUERY: return ParseQueryMsg(index, true);
    case SYNC_MSG_SUBMIT_QUERIES: return ParseQueriesMsg(index, false);
    case SYNC_MSG_SUBMIT_HISTORY_QUERIES: return ParseQueriesMsg(index, true);
    case SYNC_MSG_SUBMIT_MULTIPLE_QUERIES: return ParseMultipleQueriesMsg(index, false);
    case SYNC_MSG_SUBMIT_MULTIPLE_HISTORY_QUERIES: return ParseMultipleQueriesMsg(index, true);
    case SYNC_MSG_SUBMIT_TCL: return ParseTclMsg(index);
    case SYNC_MSG_SEND_FILE: return ParseSendFileMsg(index);
    case SYNC_MSG_GET_FILE: return ParseGetFileMsg(index);
    case SYNC_MSG_DELETE_FILE: return ParseDeleteFileMsg(index);
    case SYNC_MSG_SEND_CALLBACKS: return ParseSendCallbacks();
    case SYNC_MSG_DUPLICATE_LINK:
        m_env.manager.PeerDroppedDuplicate();
        return 1;
    case SYNC_MSG_START_SYNC:
        m_synchronising = true;
        // The writes it kept are missing here (and on the other slaves) until its replay ends.
        m_peerReplayComing = DecodeReplayFlag(m_message);
        // A slave asking again for a copy (one did not install, or it could not make a change):
        // it gets the changes after the next, and none before, which that copy holds.
        m_synchronised = false;
        m_takingChanges = false;
        m_env.manager.UpdateSyncState();
        return 0;
    case SYNC_MSG_END_SYNC:
        m_synchronised = true;
        m_synchronising = false;
        m_takingChanges = false;
        m_env.manager.UpdateSyncState();
        return 0;
    case SYNC_MSG_COLLECT_DATA: return ParseCollectDataMsg();
    case SYNC_MSG_REFRESH_TREE:
        m_env.core.SetConfigurationReplaced();
        return 1;
    case SYNC_MSG_CONSOLE_COUNT: return ParseConsoleCountMsg();
    case SYNC_MSG_ENCRYPTION: return ParseEncryptionMsg(index);
    case SYNC_MSG_REPLAY_NOTICE: return ParseReplayNoticeMsg();
    case SYNC_MSG_INFO: return 1;
    default: return ParseUnknownMsg();
    }
}

int CSynchronizeBrevane::ParseVersionMsg(int& index)
{
    if (m_message.GetFlags() & kSyncResponse)
    {
        if (m_message.GetLength() >= 4)
        {
            m_peerVersion = CSyncPayloadReader(m_message).U32();
            index = 0;
        }
        if (!m_paceMarks.empty())
            NotePaceMarkAnswered();
        else
            NoteMarkerAnswered();
        return 1;
    }
    TerminalMonitorMsg answer;
    CSyncPayloadWriter(answer, SYNC_MSG_PROTOCOL_VERSION, kSyncResponse).U32(kSyncProtocolVersion).Finish();
    Transmit(answer);
    return 1;
}

int CSynchronizeBrevane::ParseConsoleCountMsg()
{
    const uint16_t flags = m_message.GetFlags();
    if (flags & kSyncResponse)
    {
        if (!(flags & kSyncRejected) && m_message.GetLength() >= 4)
            m_peerConsoleCount = static_cast<int32_t>(CSyncPayloadReader(m_message).U32());
        if (!m_journalSeqAsked.empty())
        {
            // A refused answer: the peer does not hold everything sent before.
            if (m_journalSeqAsked.front() > 0 && !(flags & kSyncRejected)) m_confirmedJournalSeq = m_journalSeqAsked.front();
            m_journalSeqAsked.pop_front();
        }
        return 1;
    }
    m_env.core.RefreshConsoleCount();
    m_peerConsoleCount = m_env.core.GetConsoleCount();
    // The answer says the master's changes sent before it are applied here, so that its journal
    // lets them go: not from a slave that could not make one and waits for a copy.
    const uint16_t answered = m_slaveSide && !m_synchronised ? kSyncResponse | kSyncRejected : kSyncResponse;
    TerminalMonitorMsg answer;
    CSyncPayloadWriter(answer, SYNC_MSG_CONSOLE_COUNT, answered).U32(static_cast<uint32_t>(m_peerConsoleCount.load())).Finish();
    Transmit(answer);
    return 1;
}

int CSynchronizeBrevane::ParseReplayNoticeMsg()
{
    // An answer is a peer's that does not know the notice.
    if (!(m_message.GetFlags() & kSyncRequest)) return 0;
    const bool running = DecodeReplayFlag(m_message);
    if (!m_slaveSide)
    {
        // The slave's replay that it announced as it asked for its copy has ended: every write it
        // replayed was made here before this.
        if (running) return 0;
        m_peerReplayComing = false;
        m_peerReplayed = false;
        GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::ParseReplayNoticeMsg() - %s replayed its writes\n",
                         GetPeerAddress().c_str());
        m_env.manager.UpdateSyncState();
        return 0;
    }
    if (m_masterRelaysReplay.exchange(running) == running) return 0;
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::ParseReplayNoticeMsg() - a partner's replay through the master %s %s\n",
                     GetPeerAddress().c_str(), running ? "runs" : "ended");
    m_env.manager.UpdateSyncState();
    return 0;
}

int CSynchronizeBrevane::ParseSendCallbacks()
{
    if (!(m_message.GetFlags() & kSyncRequest)) return 0;
    SyncCallbacksRequest request;
    if (!DecodeCallbacksRequest(m_message, request)) Malformed("callbacks");
    auto changes = std::make_unique<CDataTable>();
    if (changes->FromBuffer(request.changeStream) != 0) Malformed("callbacks");
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::ParseSendCallbacks() - Received callbacks from master\n");
    m_env.core.PostRemoteChanges(static_cast<int>(request.databaseIndex), std::move(changes));
    return 0;
}

int CSynchronizeBrevane::ParseCollectDataMsg()
{
    if (!(m_message.GetFlags() & kSyncRequest)) return 0;
    SyncCollectDataRequest request;
    if (!DecodeCollectDataRequest(m_message, request)) Malformed("collect data");
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::ParseCollectDataMsg() - Received collect data request %s, %s, %x, %x\n",
                     request.serverName.c_str(), request.tableName.c_str(), request.cookie, request.collect);
    // The subscription belongs to this link: the same value from its start to its stop.
    m_env.core.CollectData(request.serverName, request.tableName, LinkCookie(), request.collect != 0);
    return 0;
}

int CSynchronizeBrevane::ParseUnknownMsg()
{
    TerminalMonitorMsg answer;
    CSyncPayloadWriter(answer, m_message.GetCode(), kSyncUnknownAnswer).Finish();
    Transmit(answer);
    return 0;
}
