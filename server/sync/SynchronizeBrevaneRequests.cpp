// The handlers of the work a peer asks of this server: statements and scripts on the databases,
// run with the user and rights mask the peer carries as a console caller's would be, and the
// files of the install folder.
#include "SynchronizeBrevane.h"

#include "BrevaneQuery.h"
#include "CallerContext.h"
#include "DBThread.h"
#include "DataTable.h"
#include "DataTableArray.h"
#include "DatabaseBackup.h"
#include "FileHelpers.h"
#include "InstallDirectory.h"
#include "InstallName.h"
#include "LogFile.h"
#include "MaskedSql.h"
#include "SecretFile.h"
#include "SqlVariableArray.h"
#include "StagedCopies.h"
#include "StringArrayEx.h"
#include "SyncJournalMarks.h"
#include "SyncMessageCodes.h"
#include "SyncOutcome.h"
#include "SyncPayload.h"
#include "SyncRequests.h"
#include "TickCount.h"

#include "platform/UniqueFd.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <strings.h>

namespace {

// A peer's statement, run on a database thread inside the sender's transaction when it says so.
class CPeerQuery : public CBrevaneQuery
{
public:
    int Run(CDBThread& thread, CDataTable* result, bool inTransaction, const CommitHook* commitWith)
    {
        BindToThread(thread);
        return thread.Execute(*this, result, inTransaction ? kExecuteInTransaction : 0, commitWith);
    }
};


bool IsConfigDatabaseName(const std::string& name)
{
    return strcasecmp(name.c_str(), "Corviskline.db") == 0;
}

template <typename Request>
SyncChangePlaces PlacesOf(const Request& request)
{
    return {SyncJournalPlace{request.journalOrigin, request.journalSeq}, request.journalSource};
}

// The change's places, written by the database thread in the transaction that applies the change,
// so that a change is never held without them. Only a change made notes them: one that failed or
// was undone may yet be made when it comes again.
CommitHook MarksWithin(const SyncChangePlaces& places)
{
    return [&places](CSqlConn& conn) {
        for (const SyncJournalPlace& place : places)
            if (const int rc = WriteJournalMark(conn.GetHandle(), place); rc != SQLITE_OK) return rc;
        return SQLITE_OK;
    };
}

// Who a peer's statements run for. A change the master hands on and a write replayed onto the
// master (it carries its journal place) were judged where they were first made: the caller's
// rights hold, no bound meant for console callers does. A slave's console's write sent here is
// that caller's own.
CCallerIdentity PeerCaller(const std::string& userName, bool wantsResult, const SyncChangePlaces& places)
{
    CCallerIdentity caller(userName, 0);
    caller.partner = !wantsResult || places[0].seq != 0;
    return caller;
}

std::string MaskedList(const std::vector<std::string>& statements)
{
    std::string text;
    for (const std::string& statement : statements) text += (text.empty() ? "" : "; ") + MaskedSql(statement);
    return text;
}

// While a replayed write runs here (as master), its changes go on to every slave, and into this
// server's journal, with the place of the server that first acknowledged it.
class CPassOnScope
{
public:
    CPassOnScope(ISyncLinkManager& manager, const void* change, const SyncChangePlaces& places)
    {
        const SyncJournalPlace& first = places[1].seq != 0 ? places[1] : places[0];
        if (first.seq == 0) return;
        manager.PassOnPlace(change, first);
        m_manager = &manager;
        m_change = change;
    }
    ~CPassOnScope()
    {
        if (m_manager) m_manager->ForgetPlace(m_change);
    }
    CPassOnScope(const CPassOnScope&) = delete;
    CPassOnScope& operator=(const CPassOnScope&) = delete;

private:
    ISyncLinkManager* m_manager = nullptr;
    const void* m_change = nullptr;
};

}  // namespace

void CSynchronizeBrevane::SendResultTable(uint16_t code, uint32_t index, const CDataTable* table, const SyncOutcome& outcome)
{
    std::string stream;
    if (table) table->ToBuffer(stream);
    TerminalMonitorMsg answer;
    CSyncPayloadWriter writer(answer, code, ResponseFlags());
    writer.U32(index).Block(stream);
    WriteOutcome(writer, outcome);
    if (!writer.Finish()) throw CSyncLinkEnd("cannot build an answer");
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::ParseQueryMsg() send results index %u, data length %zu\n", index,
                     stream.size());
    Transmit(answer);
}

bool CSynchronizeBrevane::RefusedAsSlave(bool wantsResult, SyncOutcome& outcome)
{
    // A slave runs what its master asks of it (forced statements, the copy's questions).
    if (!wantsResult || m_env.manager.IsMaster() || m_env.manager.IsMasterLink(this)) return false;
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::RefusedAsSlave() - %s asked a slave; refused\n", GetPeerAddress().c_str());
    outcome.resultCode = SQLITE_ERROR;
    outcome.errorText = kNotSynchronisedText;
    return true;
}

bool CSynchronizeBrevane::AppliedBefore(bool history, bool wantsResult, const SyncChangePlaces& places)
{
    // Only a replayed write is asked for again, when its answer did not come in time, or replayed
    // by two servers, each of which had acknowledged it. One asked shows the peer replaying.
    if (history || !wantsResult) return false;
    if (places[0].seq != 0)
    {
        const bool starts = !IsReplayingWithin(kReplayQuietMs);
        m_lastPeerReplay = GetTickCount();
        m_peerReplayed = true;
        // "Catching up" until the replay ends (the housekeeping sees it end).
        if (starts) m_env.manager.UpdateSyncState();
    }
    for (const SyncJournalPlace& place : places)
    {
        if (!IsWriteApplied(m_env.config, place)) continue;
        GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::AppliedBefore() - write %llu of %s was made here before\n",
                         static_cast<unsigned long long>(place.seq), place.origin.c_str());
        return true;
    }
    return false;
}

void CSynchronizeBrevane::NotMadeHere(bool history, bool wantsResult, int resultCode,
                                      const std::function<std::string()>& statements)
{
    if (!IsStorageFailure(resultCode)) return;
    // Only a change the master hands on awaits no answer; the history is no part of the copy.
    if (!m_slaveSide || history || wantsResult || m_copyWanted) return;
    m_copyWanted = true;
    m_synchronised = false;
    // The master's later changes would go on past the gap: they wait for the copy, which holds them.
    m_deferChanges = true;
    const std::string text = "A change of the master " + GetPeerAddress() + " could not be made here (" +
                             std::to_string(resultCode) + ", " + sqlite3_errstr(resultCode) +
                             "); its configuration is copied again";
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::NotMadeHere() - %s: %s\n", text.c_str(), statements().c_str());
    m_env.core.AddSyncEvent("Synchronization Failed", text);
    m_env.manager.UpdateSyncState();
}

int CSynchronizeBrevane::HandleResponse(int& index)
{
    index = static_cast<int>(CSyncPayloadReader(m_message).U32());
    HandleMessageResponse(index);
    return 1;
}

int CSynchronizeBrevane::ParseQueryMsg(int& index, bool history)
{
    if (m_message.GetFlags() & kSyncResponse) return HandleResponse(index);
    SyncQueryRequest request;
    if (!DecodeQueryRequest(m_message, m_peerVersion, request)) Malformed("query");
    CPeerQuery query;
    if (query.FromBytes(request.queryStream) != 0) Malformed("query");
    query.UserName = request.userName;
    query.RightsMask = request.rightsMask;
    if (request.timeSlice > 0) query.SetTimeSlice(request.timeSlice);
    const uint16_t flags = m_message.GetFlags();
    const bool wantsResult = (flags & kSyncWantsResult) != 0;
    CDataTable result;
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::ParseQueryMsg() index %u query to submit locally , flags %x, result %p : %s\n",
                     request.index, flags, wantsResult ? static_cast<void*>(&result) : nullptr,
                     MaskedSql(query.GetSql()).c_str());
    SyncOutcome outcome;
    if (RefusedAsSlave(wantsResult, outcome))
    {
        SendResultTable(m_message.GetCode(), request.index, nullptr, outcome);
        return 0;
    }
    const SyncChangePlaces places = PlacesOf(request);
    const CommitHook marks = MarksWithin(places);
    if (!AppliedBefore(history, wantsResult, places))
    {
        CCallerIdentity identity = PeerCaller(request.userName, wantsResult, places);
        NoteBehindWhileHeld(identity);
        CCallerScope caller(std::move(identity));
        const CPassOnScope passOn(m_env.manager, static_cast<const CSqlQuery*>(&query), places);
        outcome.resultCode = query.Run(history ? m_env.history : m_env.config, wantsResult ? &result : nullptr,
                                       (flags & kSyncInTransaction) != 0, history ? nullptr : &marks);
    }
    if (outcome.resultCode != 0) outcome.errorText = query.GetErrorText();
    NotMadeHere(history, wantsResult, outcome.resultCode, [&] { return MaskedSql(query.GetSql()); });
    if (wantsResult) SendResultTable(m_message.GetCode(), request.index, &result, outcome);
    return 0;
}

int CSynchronizeBrevane::ParseQueriesMsg(int& index, bool history)
{
    if (m_message.GetFlags() & kSyncResponse) return HandleResponse(index);
    SyncQueriesRequest request;
    if (!DecodeQueriesRequest(m_message, m_peerVersion, request)) Malformed("statements");
    CSqlVariableArray variables;
    if (!request.variablesStream.empty() && variables.FromBytes(request.variablesStream) != 0) Malformed("statements");
    const CStringArrayEx statements(request.statements, ';');
    const bool wantsResult = (m_message.GetFlags() & kSyncWantsResult) != 0;
    CDataTable result;
    SyncOutcome outcome;
    if (RefusedAsSlave(wantsResult, outcome))
    {
        SendResultTable(m_message.GetCode(), request.index, nullptr, outcome);
        return 0;
    }
    const SyncChangePlaces places = PlacesOf(request);
    const CommitHook marks = MarksWithin(places);
    if (!AppliedBefore(history, wantsResult, places))
    {
        CCallerIdentity identity = PeerCaller(request.userName, wantsResult, places);
        NoteBehindWhileHeld(identity);
        CCallerScope caller(std::move(identity));
        const CPassOnScope passOn(m_env.manager, &statements, places);
        CDBThread& thread = history ? m_env.history : m_env.config;
        outcome.resultCode =
            thread.ExecuteQueries(statements, request.variablesStream.empty() ? nullptr : &variables,
                                  wantsResult ? &result : nullptr, request.userName, request.rightsMask, 0,
                                  history ? nullptr : &marks);
    }
    NotMadeHere(history, wantsResult, outcome.resultCode, [&] { return MaskedList(request.statements); });
    if (wantsResult) SendResultTable(m_message.GetCode(), request.index, &result, outcome);
    return 0;
}

int CSynchronizeBrevane::ParseMultipleQueriesMsg(int& index, bool history)
{
    if (m_message.GetFlags() & kSyncResponse) return HandleResponse(index);
    SyncMultipleRequest request;
    if (!DecodeMultipleRequest(m_message, m_peerVersion, request)) Malformed("statements");
    const bool wantsResult = (m_message.GetFlags() & kSyncWantsResult) != 0;
    // Read before the loop runs again: it parses later messages into m_message.
    const uint16_t code = m_message.GetCode();
    const uint16_t responseFlags = ResponseFlags();
    // Shared with a worker that may outlive this call.
    struct Batch
    {
        CStringArrayEx statements;
        std::vector<std::unique_ptr<CDataTable>> tables;
        DataTableList results;
        // As long as the statements may run.
        std::unique_ptr<CPassOnScope> passOn;
        SyncChangePlaces places;
        CommitHook marks;
    };
    auto batch = std::make_shared<Batch>(
        Batch{CStringArrayEx(request.statements, ';'), {}, {}, {}, PlacesOf(request), {}});
    const SyncChangePlaces& places = batch->places;
    if (!history) batch->marks = MarksWithin(batch->places);
    // A table per statement at most, whatever count the peer names.
    const size_t tableCount = wantsResult ? std::min<size_t>(request.tableCount, batch->statements.size()) : 0;
    for (size_t i = 0; i < tableCount; ++i)
    {
        batch->tables.push_back(std::make_unique<CDataTable>());
        batch->results.push_back(batch->tables.back().get());
    }
    CDBThread& thread = history ? m_env.history : m_env.config;
    CCallerIdentity identity = PeerCaller(request.userName, wantsResult, batch->places);
    NoteBehindWhileHeld(identity);
    auto run = [batch, &thread, wantsResult, identity, rights = request.rightsMask] {
        CCallerScope caller(identity);
        return thread.ExecuteMultipleQueries(batch->statements, wantsResult ? &batch->results : nullptr, identity.userName,
                                             rights, 0, batch->marks ? &batch->marks : nullptr);
    };
    // On the master the statements replicate to every slave, this link's peer among them, through
    // this link: it goes on serving meanwhile. Without an end in time nothing is answered and the
    // peer's wait runs out.
    SyncOutcome outcome;
    const bool refused = RefusedAsSlave(wantsResult, outcome);
    if (!refused && !AppliedBefore(history, wantsResult, places))
    {
        batch->passOn = std::make_unique<CPassOnScope>(m_env.manager, &batch->statements, places);
        if (!m_env.manager.IsMaster())
            outcome.resultCode = run();
        else if (!ServeWhile(run, outcome.resultCode))
            return 0;
    }
    NotMadeHere(history, wantsResult, outcome.resultCode, [&] { return MaskedList(request.statements); });
    if (!wantsResult) return 0;
    const CDataTableArray array(batch->results.begin(), batch->results.end());
    std::string stream;
    array.ToBuffer(stream);
    TerminalMonitorMsg answer;
    CSyncPayloadWriter writer(answer, code, responseFlags);
    writer.U32(request.index).Block(stream);
    WriteOutcome(writer, outcome);
    if (!writer.Finish()) throw CSyncLinkEnd("cannot build an answer");
    Transmit(answer);
    return 0;
}

int CSynchronizeBrevane::ParseTclMsg(int& index)
{
    if (m_message.GetFlags() & kSyncResponse) return HandleResponse(index);
    SyncTclRequest request;
    if (!DecodeTclRequest(m_message, m_peerVersion, request)) Malformed("Tcl");
    const bool wantsResult = (m_message.GetFlags() & kSyncWantsResult) != 0;
    CDataTable result;
    SyncOutcome outcome;
    if (!RefusedAsSlave(wantsResult, outcome))
    {
        CCallerScope caller({request.userName, 0});
        outcome.resultCode =
            m_env.config.EvalTclScript(request.script, request.rightsMask, request.userName, wantsResult ? &result : nullptr, 0);
    }
    if (wantsResult) SendResultTable(SYNC_MSG_SUBMIT_TCL, request.index, &result, outcome);
    return 0;
}

int CSynchronizeBrevane::ParseSendFileMsg(int& index)
{
    if (m_message.GetFlags() & kSyncResponse) return HandleResponse(index);
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::ParseSendFileMsg()\n");
    SyncSendFileRequest request;
    if (!DecodeSendFileRequest(m_message, request)) Malformed("file");
    // Read before the installation runs the loop, which parses later messages into m_message.
    const bool wantsResult = (m_message.GetFlags() & kSyncWantsResult) != 0;
    const uint16_t responseFlags = ResponseFlags();
    const CInstallDirectory folder(m_env.installDirectory);
    std::string result;
    std::string staged = request.name;
    const bool allowed = NormalizeInstallName(request.name).has_value() &&
                         (request.type.empty() || NormalizeInstallName(request.type).has_value());
    if (!allowed)
        result = "file name refused";
    else if (folder.SaveTempFile(staged, request.content.size(), request.content.data()) != 0)
        result = "cannot save the file";
    else
        InstallReceivedFile(staged.substr(staged.find_last_of('/') + 1), request.type, result);
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::ParseSendFileMsg() - %s: %s\n", request.name.c_str(), result.c_str());
    if (wantsResult)
    {
        TerminalMonitorMsg answer;
        CSyncPayloadWriter(answer, SYNC_MSG_SEND_FILE, responseFlags).U32(request.index).Text(result).Finish();
        Transmit(answer);
    }
    return 0;
}

int CSynchronizeBrevane::ParseGetFileMsg(int& index)
{
    if (m_message.GetFlags() & kSyncResponse)
    {
        index = static_cast<int>(CSyncPayloadReader(m_message).U32());
        return 1;
    }
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::ParseGetFileMsg()\n");
    SyncGetFileRequest request;
    if (!DecodeGetFileRequest(m_message, request)) Malformed("file request");
    const CInstallDirectory folder(m_env.installDirectory);
    // The answer is as large as the file: built in place and queued as it is, never copied.
    auto answer = std::make_unique<TerminalMonitorMsg>();
    CSyncPayloadWriter writer(*answer, SYNC_MSG_GET_FILE, ResponseFlags());
    writer.U32(request.index);
    bool found = false;
    if (IsConfigDatabaseName(request.name))
    {
        // The live file may be mid-commit: the peer gets an online copy, which it checks.
        static std::atomic<int> copies{0};
        folder.MakeStagingFolder();
        const std::string copy = folder.StagingFolder() + kSentCopyPrefix + std::to_string(getpid()) + "-" +
                                 std::to_string(copies.fetch_add(1)) + ".db";
        // Every change after the copy goes to the peer from the turn that took it on: the peer
        // applies them once the copy is installed. The copy names the last write of this
        // server's journal it holds, so none is replayed onto it twice.
        SyncJournalPlace place;
        std::vector<uint64_t> notHeld;
        const std::function<void()> taking = [this, &place, &notHeld] {
            place = m_env.manager.JournalPlace();
            notHeld = m_env.manager.JournalWritesNotHeld();
            m_takingChanges = true;
        };
        found = BackupDatabase(m_env.config, copy, &taking, BackupUse::Sent) == 0 &&
                (place.seq == 0 || MarkDatabaseCopy(copy, place.origin, place.seq, notHeld));
        if (found)
        {
            const CUniqueFd file(::open(copy.c_str(), O_RDONLY | O_CLOEXEC));
            found = file.Get() >= 0 && writer.FileBlock(file.Get()).Finish();
        }
        if (!found) m_takingChanges = false;
        ::unlink(copy.c_str());
    }
    // A partner asks for no other database: a copy of one is as secret as the file itself.
    else if (const auto path = ResolveInstallName(folder.Path(), request.name))
    {
        std::vector<uint8_t> bytes;
        found = ReadWholeFile(*path, bytes) >= 0 && !IsSecretContent(bytes, *path) &&
                writer.Block(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())).Finish();
    }
    if (!found)
    {
        GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::ParseGetFileMsg() - refused %s\n", request.name.c_str());
        CSyncPayloadWriter(*answer, SYNC_MSG_GET_FILE, static_cast<uint16_t>(ResponseFlags() | kSyncRejected)).U32(request.index).Finish();
    }
    Transmit(std::move(answer));
    return 0;
}

int CSynchronizeBrevane::ParseDeleteFileMsg(int& index)
{
    if (m_message.GetFlags() & kSyncResponse) return HandleResponse(index);
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::ParseDeleteFileMsg()\n");
    SyncDeleteFilesRequest request;
    if (!DecodeDeleteFilesRequest(m_message, request)) Malformed("file deletion");
    CInstallDirectory(m_env.installDirectory).DeleteFiles(request.names, nullptr);
    if (m_env.manager.IsMaster()) m_env.manager.DeleteFilesOnPeers(request.names, request.userName);
    if (m_message.GetFlags() & kSyncWantsResult)
    {
        TerminalMonitorMsg answer;
        CSyncPayloadWriter(answer, SYNC_MSG_DELETE_FILE, ResponseFlags()).U32(request.index).Text("").Finish();
        Transmit(answer);
    }
    return 0;
}
