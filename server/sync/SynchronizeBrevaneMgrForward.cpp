// Work sent to the master (forwarded before it runs here) and to every peer (replicated after it
// ran on the master): each call builds the link's request record and hands it over.
#include "SynchronizeBrevaneMgr.h"

#include "DataTable.h"
#include "LogFile.h"
#include "SendServingWait.h"
#include "SqlQuery.h"
#include "SyncSettings.h"
#include "platform/Event.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <memory>

namespace {

void SetCaller(SyncRequestRecord& record, const std::string& userName, int64_t rightsMask)
{
    record.userName = userName;
    record.rightsMask = rightsMask;
}

void SetQuery(SyncRequestRecord& record, const CSqlQuery& query, bool inTransaction)
{
    record.sql = query.GetSql();
    record.variables = query.GetVariables();
    record.inTransaction = inTransaction;
}

void SetStatements(SyncRequestRecord& record, const CStringArrayEx& statements, const CSqlVariableArray* variables)
{
    record.statements = statements;
    if (variables) record.variables = *variables;
}

void SetMultiple(SyncRequestRecord& record, const CStringArrayEx& statements, const DataTableList* results)
{
    record.statements = statements;
    record.wantResult = results != nullptr;
    record.tableCount = results ? static_cast<int>(results->size()) : 0;
}

void SetSaveTable(SyncRequestRecord& record, const CDataTable& table, const std::string& tableName, bool insertKeys)
{
    record.table = &table;
    record.tableName = tableName;
    record.insertKeys = insertKeys;
}

using Filler = std::function<void(SyncRequestRecord&)>;

Filler QueryFiller(const CSqlQuery& query, const std::string& userName, int64_t rightsMask, bool inTransaction)
{
    return [&query, &userName, rightsMask, inTransaction](SyncRequestRecord& record) {
        SetCaller(record, userName, rightsMask);
        SetQuery(record, query, inTransaction);
    };
}

Filler StatementsFiller(const CStringArrayEx& statements, const CSqlVariableArray* variables, const std::string& userName,
                        int64_t rightsMask)
{
    return [&statements, variables, &userName, rightsMask](SyncRequestRecord& record) {
        SetCaller(record, userName, rightsMask);
        SetStatements(record, statements, variables);
    };
}

Filler MultipleFiller(const CStringArrayEx& statements, const std::string& userName, int64_t rightsMask)
{
    return [&statements, &userName, rightsMask](SyncRequestRecord& record) {
        SetCaller(record, userName, rightsMask);
        SetMultiple(record, statements, nullptr);
    };
}

void CopyResults(const SyncRequestRecord& record, const DataTableList* results)
{
    if (!results) return;
    for (size_t i = 0; i < results->size() && i < record.results.size(); ++i)
        if ((*results)[i] && record.results[i]) *(*results)[i] = *record.results[i];
}

}  // namespace

CSynchronizeBrevaneMgr::LinkPtr CSynchronizeBrevaneMgr::MasterLink()
{
    std::lock_guard lock(m_mutex);
    return m_masterLink;
}

namespace {

bool IsHistoryMessage(UINT message)
{
    return message == WM_USER_HISTORY_SQL || message == WM_USER_HISTORY_QUERIES || message == WM_USER_HISTORY_MULTIPLE;
}

bool ReadyFor(const CSynchronizeBrevaneMgr::LinkPtr& link, const char* role)
{
    if (link->IsSynchronised()) return true;
    GetLogFile().Log(LOG_SYNC, "%s thread not ready to receive queries %d, %d, %d\n", role, link->IsStopRequested() ? 1 : 0,
                     link->IsRunning() ? 0 : 1, link->IsSynchronised() ? 1 : 0);
    return false;
}

}  // namespace

int64_t CSynchronizeBrevaneMgr::Forward(UINT message, SyncRequestRecord& record)
{
    // A slave never runs a write of its own: it waits, bounded, until its master link is ready
    // (a copy under way, a session starting again) and gives a clear error when it is not.
    const int limitMs = GetSyncRequestTimeoutMs();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limitMs);
    bool logged = false;
    std::unique_ptr<CSendServingWait> pause;
    const CEvent never(false);
    for (;;)
    {
        LinkPtr master;
        LinkPtr mirror;
        {
            std::lock_guard lock(m_mutex);
            master = m_masterLink;
            mirror = m_mirrorLink;
        }
        // The master itself offers forced statements to its mirror link only, and runs them here
        // when that is not ready or does not answer.
        if (!master)
        {
            if (!mirror || !ReadyFor(mirror, "Mirror")) return -1;
            return mirror->Submit(message, record, true) == 0 ? Outcome(0, record) : -1;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        // A write of this server's own waits behind the replay of the kept ones. The history is
        // never kept nor replayed: its writes have no order to keep with them.
        if (master->IsSynchronised() && (record.journalSeq != 0 || IsHistoryMessage(message) || !Replaying()))
        {
            // The held pointer keeps the link alive while the request waits, whatever CleanUp does.
            const int submitted = master->Submit(message, record, true, static_cast<int>(std::max<int64_t>(left.count(), 1)));
            if (submitted == 0 || record.sent) return Outcome(submitted, record);
        }
        else if (!logged)
            logged = !ReadyFor(master, "Master");
        if (left.count() <= 0 || m_stopping || (m_env.stopping && m_env.stopping()))
        {
            record.errorText = kNotSynchronisedText;
            return SQLITE_ERROR;
        }
        // A database thread waiting here goes on serving what is sent to it (the copy needs it).
        if (!pause) pause = std::make_unique<CSendServingWait>();
        pause->Wait(never.GetHandle(), kForwardPollMs);
    }
}

bool CSynchronizeBrevaneMgr::Replaying()
{
    std::lock_guard lock(m_replayMutex);
    return m_replaying;
}

int64_t CSynchronizeBrevaneMgr::Outcome(int submitted, SyncRequestRecord& record)
{
    // Sent but unanswered: the master may or may not have made the change; it is not confirmed.
    if (submitted != 0)
    {
        record.errorText = kUnconfirmedText;
        return SQLITE_ERROR;
    }
    // A code the caller would take for "run it here" is an error of the master's.
    return record.resultCode < 0 ? SQLITE_ERROR : record.resultCode;
}

void CSynchronizeBrevaneMgr::PassOnPlace(const void* change, const SyncJournalPlace& place)
{
    std::lock_guard lock(m_passOnMutex);
    m_passOn[change] = place;
}

void CSynchronizeBrevaneMgr::ForgetPlace(const void* change)
{
    std::lock_guard lock(m_passOnMutex);
    m_passOn.erase(change);
}

SyncJournalPlace CSynchronizeBrevaneMgr::PlacePassedOn(const void* change)
{
    std::lock_guard lock(m_passOnMutex);
    const auto found = change ? m_passOn.find(change) : m_passOn.end();
    return found == m_passOn.end() ? SyncJournalPlace{} : found->second;
}

int CSynchronizeBrevaneMgr::ToEveryReadyLink(UINT message, const std::function<void(SyncRequestRecord&)>& fill,
                                             const void* change)
{
    const bool history = IsHistoryMessage(message);
    const bool configuration = message == WM_USER_SQL_MSG || message == WM_USER_SQL_QUERIES ||
                               message == WM_USER_SQL_MULTIPLE;
    const std::vector<LinkPtr> links = Links();
    // A configuration change made here as master is kept, before its console hears of it, for a
    // master this server may yet give way to (a healed cut, a restart after a kill): its partners
    // of the moment may give way with it. A cut may have left no link at all (only the partner's
    // incoming one ran); the listed partner still counts. The history is never replaced by a copy.
    SyncJournalPlace place;
    // A replayed write keeps the place of the server that first acknowledged it.
    const SyncJournalPlace source = configuration ? PlacePassedOn(change) : SyncJournalPlace{};
    if (configuration && (m_partnersListed || !links.empty()))
    {
        SyncRequestRecord record;
        fill(record);
        record.journalSource = source;
        place.seq = m_journal.Add(message, record);
        if (place.seq != 0) place.origin = m_journal.Origin();
    }
    // On every link before any sends it: while the database thread waits for one link it runs the
    // writes sent to it, whose changes must still reach every link after this one.
    std::vector<std::pair<LinkPtr, std::shared_ptr<CSynchronizeBrevane::Handover>>> queued;
    for (const LinkPtr& link : links)
    {
        SyncRequestRecord record;
        fill(record);
        record.journalOrigin = place.origin;
        record.journalSeq = place.seq;
        if (place.seq != 0) record.journalSource = source;
        // A change also goes to a slave whose copy was taken: after the copy, before it is ready.
        if (auto handover = link->QueueHandover(message, std::move(record), configuration || history))
            queued.emplace_back(link, std::move(handover));
    }
    int asked = 0;
    for (const auto& [link, handover] : queued)
        if (link->SendHandover(handover)) ++asked;
    return asked;
}

void CSynchronizeBrevaneMgr::KeepPace()
{
    // A slave applies each change as its own request and may apply them more slowly than this
    // server makes them; without a check its backlog would grow for as long as the writes go on,
    // and a write one of its consoles forwards is answered only behind that backlog (in order, so
    // the slave has it once its console hears of it). A console's write waits here, on its own
    // thread once the change is made and sent, while a slave is further behind than a quarter of
    // the request time, as long as it answers, and at most that long: a slave catching up after a
    // pause slows the writers down but never holds one up for long, and a stopped slave is not
    // waited for. The database threads, and so the partners' and the replayed writes, never wait.
    if (!IsMaster()) return;
    const auto allowed = static_cast<uint32_t>(std::clamp(GetSyncRequestTimeoutMs() / 4, 1, kMaxApplyLagMs));
    // A slave replaying the writes it kept waits for each answer behind everything sent to it
    // before, and its consoles wait behind the replay: while it replays, it is kept closer.
    const auto lagFor = [allowed](const LinkPtr& link) {
        return link->IsReplayingWithin(kReplayQuietMs) ? std::min<uint32_t>(allowed, kReplayApplyLagMs) : allowed;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(allowed);
    std::unique_ptr<CSendServingWait> pause;
    const CEvent never(false);
    const auto stopping = [this] { return m_stopping || (m_env.stopping && m_env.stopping()); };
    for (const LinkPtr& link : Links())
    {
        bool logged = false;
        while (link->IsSynchronised() && link->GetApplyLagMs() > lagFor(link) && link->IsHeardWithin(allowed) && !stopping() &&
               std::chrono::steady_clock::now() < deadline)
        {
            if (!logged)
                GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevaneMgr::KeepPace() - %s is %u ms behind; the writer waits\n",
                                 link->GetPeerAddress().c_str(), link->GetApplyLagMs());
            logged = true;
            if (!pause) pause = std::make_unique<CSendServingWait>();
            pause->Wait(never.GetHandle(), kPaceWaitMs);
        }
    }
}

int64_t CSynchronizeBrevaneMgr::ForwardQuery(UINT message, CSqlQuery& query, CDataTable* result, const std::string& userName,
                                             int64_t rightsMask, bool inTransaction)
{
    SyncRequestRecord record;
    SetCaller(record, userName, rightsMask);
    SetQuery(record, query, inTransaction);
    record.wantResult = result != nullptr;
    const int64_t outcome = Forward(message, record);
    if (outcome == 0 && result) *result = std::move(record.result);
    if (outcome >= 0) query.SetErrorText(record.errorText);
    return outcome;
}

int64_t CSynchronizeBrevaneMgr::ForwardQueries(UINT message, const CStringArrayEx& statements,
                                               const CSqlVariableArray* variables, CDataTable* result,
                                               const std::string& userName, int64_t rightsMask)
{
    SyncRequestRecord record;
    SetCaller(record, userName, rightsMask);
    SetStatements(record, statements, variables);
    record.wantResult = result != nullptr;
    const int64_t outcome = Forward(message, record);
    if (outcome == 0 && result) *result = std::move(record.result);
    return outcome;
}

int64_t CSynchronizeBrevaneMgr::ForwardMultiple(UINT message, const CStringArrayEx& statements, const DataTableList* results,
                                                const std::string& userName, int64_t rightsMask)
{
    SyncRequestRecord record;
    SetCaller(record, userName, rightsMask);
    SetMultiple(record, statements, results);
    const int64_t outcome = Forward(message, record);
    if (outcome == 0) CopyResults(record, results);
    return outcome;
}

int64_t CSynchronizeBrevaneMgr::SubmitQuery(CSqlQuery& query, CDataTable* result, const std::string& userName,
                                            int64_t rightsMask, bool inTransaction)
{
    return ForwardQuery(WM_USER_SQL_MSG, query, result, userName, rightsMask, inTransaction);
}

int64_t CSynchronizeBrevaneMgr::SubmitHistoryQuery(CSqlQuery& query, CDataTable* result, const std::string& userName,
                                                   int64_t rightsMask, bool inTransaction)
{
    return ForwardQuery(WM_USER_HISTORY_SQL, query, result, userName, rightsMask, inTransaction);
}

int64_t CSynchronizeBrevaneMgr::SubmitQueries(const CStringArrayEx& statements, const CSqlVariableArray* variables,
                                              CDataTable* result, const std::string& userName, int64_t rightsMask)
{
    return ForwardQueries(WM_USER_SQL_QUERIES, statements, variables, result, userName, rightsMask);
}

int64_t CSynchronizeBrevaneMgr::SubmitHistoryQueries(const CStringArrayEx& statements, const CSqlVariableArray* variables,
                                                     CDataTable* result, const std::string& userName, int64_t rightsMask)
{
    return ForwardQueries(WM_USER_HISTORY_QUERIES, statements, variables, result, userName, rightsMask);
}

int64_t CSynchronizeBrevaneMgr::SubmitMultipleQueries(const CStringArrayEx& statements, const DataTableList* results,
                                                      const std::string& userName, int64_t rightsMask)
{
    return ForwardMultiple(WM_USER_SQL_MULTIPLE, statements, results, userName, rightsMask);
}

int64_t CSynchronizeBrevaneMgr::SubmitMultipleHistoryQueries(const CStringArrayEx& statements, const DataTableList* results,
                                                             const std::string& userName, int64_t rightsMask)
{
    return ForwardMultiple(WM_USER_HISTORY_MULTIPLE, statements, results, userName, rightsMask);
}

int64_t CSynchronizeBrevaneMgr::SubmitSaveTable(CDataTable& table, const std::string& tableName, bool insertKeys,
                                                const std::string& userName, int64_t rightsMask)
{
    SyncRequestRecord record;
    SetCaller(record, userName, rightsMask);
    SetSaveTable(record, table, tableName, insertKeys);
    return Forward(WM_USER_SQL_SAVE_TABLE, record);
}

int64_t CSynchronizeBrevaneMgr::SubmitTcl(const std::string& script, CDataTable* result, const std::string& userName,
                                          int64_t rightsMask)
{
    SyncRequestRecord record;
    SetCaller(record, userName, rightsMask);
    record.script = script;
    record.wantResult = result != nullptr;
    const int64_t outcome = Forward(WM_USER_TCL, record);
    if (outcome == 0 && result) *result = std::move(record.result);
    return outcome;
}

void CSynchronizeBrevaneMgr::ReplicateQuery(CSqlQuery& query, const std::string& userName, int64_t rightsMask,
                                            bool inTransaction)
{
    ToEveryReadyLink(WM_USER_SQL_MSG, QueryFiller(query, userName, rightsMask, inTransaction), &query);
}

void CSynchronizeBrevaneMgr::ReplicateHistoryQuery(CSqlQuery& query, const std::string& userName, int64_t rightsMask,
                                                   bool inTransaction)
{
    ToEveryReadyLink(WM_USER_HISTORY_SQL, QueryFiller(query, userName, rightsMask, inTransaction));
}

void CSynchronizeBrevaneMgr::ReplicateQueries(const CStringArrayEx& statements, const CSqlVariableArray* variables,
                                              const std::string& userName, int64_t rightsMask)
{
    ToEveryReadyLink(WM_USER_SQL_QUERIES, StatementsFiller(statements, variables, userName, rightsMask), &statements);
}

void CSynchronizeBrevaneMgr::ReplicateHistoryQueries(const CStringArrayEx& statements, const CSqlVariableArray* variables,
                                                     const std::string& userName, int64_t rightsMask)
{
    ToEveryReadyLink(WM_USER_HISTORY_QUERIES, StatementsFiller(statements, variables, userName, rightsMask));
}

// Replication runs on the database thread, in the order of the changes: it never waits for a peer.
void CSynchronizeBrevaneMgr::ReplicateMultipleQueries(const CStringArrayEx& statements, const std::string& userName,
                                                      int64_t rightsMask)
{
    ToEveryReadyLink(WM_USER_SQL_MULTIPLE, MultipleFiller(statements, userName, rightsMask), &statements);
}

void CSynchronizeBrevaneMgr::ReplicateMultipleHistoryQueries(const CStringArrayEx& statements, const std::string& userName,
                                                             int64_t rightsMask)
{
    ToEveryReadyLink(WM_USER_HISTORY_MULTIPLE, MultipleFiller(statements, userName, rightsMask));
}

void CSynchronizeBrevaneMgr::ReplicateSaveTable(CDataTable& table, const std::string& tableName, bool insertKeys,
                                                const std::string& userName, int64_t rightsMask)
{
    // As the statements that made the save: a handover keeps nothing of its caller's.
    CStringArrayEx statements;
    if (table.BuildSaveSql(tableName, insertKeys, statements) != 0 || statements.empty()) return;
    ToEveryReadyLink(WM_USER_SQL_QUERIES, StatementsFiller(statements, nullptr, userName, rightsMask));
}

bool CSynchronizeBrevaneMgr::SendFileToPeers(const std::string& path, const std::string& fileType)
{
    return ToEveryReadyLink(WM_USER_SYNC_SENDFILE, [&](SyncRequestRecord& record) {
        record.filePath = path;
        record.fileName = path.substr(path.find_last_of('/') + 1);
        record.fileType = fileType;
    }) > 0;
}

int CSynchronizeBrevaneMgr::SendFileToMaster(const std::string& path, const std::string& fileType, std::string& resultText)
{
    const LinkPtr master = MasterLink();
    if (!master) return -1;
    SyncRequestRecord record;
    record.filePath = path;
    record.fileName = path.substr(path.find_last_of('/') + 1);
    record.fileType = fileType;
    const int outcome = master->Submit(WM_USER_SYNC_SENDFILE, record, true);
    resultText = record.resultText;
    return outcome;
}

void CSynchronizeBrevaneMgr::DeleteFilesOnPeers(const std::vector<std::string>& names, const std::string& userName)
{
    ToEveryReadyLink(WM_USER_SYNC_DELETEFILE, [&](SyncRequestRecord& record) {
        record.fileNames = names;
        record.userName = userName;
    });
}

int CSynchronizeBrevaneMgr::DeleteFilesOnMaster(const std::vector<std::string>& names, const std::string& userName,
                                                CDataTable*)
{
    const LinkPtr master = MasterLink();
    if (!master) return -1;
    SyncRequestRecord record;
    record.fileNames = names;
    record.userName = userName;
    return master->Submit(WM_USER_SYNC_DELETEFILE, record, true);
}

int CSynchronizeBrevaneMgr::CollectDataOnMaster(const std::string& serverName, const std::string& table, int32_t cookie,
                                                bool collect)
{
    const LinkPtr master = MasterLink();
    if (!master) return -1;
    SyncRequestRecord record;
    record.serverName = serverName;
    record.collectTable = table;
    record.cookie = cookie;
    record.collect = collect;
    return master->Submit(WM_USER_SYNC_COLLECT, record, false);
}

void CSynchronizeBrevaneMgr::SendCallbacks(int databaseIndex, const CDataTable& changes)
{
    for (const LinkPtr& link : Links())
        if (link->IsSynchronised())
            link->SendMessage(WM_USER_SYNC_CALLBACKS, static_cast<WPARAM>(databaseIndex), reinterpret_cast<LPARAM>(&changes));
}

void CSynchronizeBrevaneMgr::NotifyPeers()
{
    ToEveryReadyLink(WM_USER_SYNC_REFRESH, [](SyncRequestRecord&) {});
}
