#include "BVDB.h"

#include "Atoi.h"
#include "Authorizer.h"
#include "ChangeFetch.h"
#include "DBTclScripts.h"
#include "DeleteGuard.h"
#include "LogFile.h"
#include "ReadCache.h"
#include "SchemaStatements.h"
#include "SqlFunctions.h"
#include "SqlCreateTable.h"
#include "WriterTurns.h"
#include "platform/Settings.h"

#include <strings.h>
#include <time.h>

#include <algorithm>
#include <climits>

namespace {

struct ProcessLockGuard {
    ProcessLockGuard() { CSqlConn::Lock(); }
    ~ProcessLockGuard() { CSqlConn::Unlock(); }
    ProcessLockGuard(const ProcessLockGuard&) = delete;
    ProcessLockGuard& operator=(const ProcessLockGuard&) = delete;
};

}  // namespace

// Every commit of the configuration reaches the disk before it counts as done.
CBVDB::CBVDB() : CBVDB(0, ChangeFetchSql({"triggerdata", "temptriggerdata"}), ConfigurationPolicies(), "FULL") {}

CBVDB::CBVDB(int databaseIndex, const std::string& fetchSql, PolicyMap policies, std::string synchronous)
    : CSqlConn("Corviskline.db"),
      m_policies(std::move(policies)),
      m_deleteRequirements(DeleteRequirements(m_policies)),
      m_databaseIndex(databaseIndex),
      m_synchronous(std::move(synchronous))
{
    m_fetchQuery.SetSql(fetchSql);
}

CBVDB::~CBVDB() { ForgetStatements(GetHandle()); }

int CBVDB::Open()
{
    ProcessLockGuard lock;
    m_openError.clear();
    int rc = CSqlConn::Open();
    if (rc != SQLITE_OK) return rc;
    // Refused before SQLite reads a page of it, so no row of a cut page is ever served.
    if (std::string problem; (rc = CheckWholePages(GetHandle(), problem)) != SQLITE_OK) return Refuse(rc, problem);
    SetPageSize(4096);
    SetSynchronous(m_synchronous);

    std::vector<std::string> names;
    rc = GetTableNames(names, true);
    if (rc != SQLITE_OK) return Refuse(rc, "cannot read its schema: " + GetErrorText());

    int version = -1;
    const bool hasVersion = std::any_of(names.begin(), names.end(),
                                        [](const std::string& n) { return strcasecmp(n.c_str(), "Version") == 0; });
    if (hasVersion) version = ReadVersion();

    // Nothing is written to a damaged file: it stays as it came for whoever looks into it.
    const auto checkBeforeWriting = [this] {
        std::string problem;
        const int checked = QuickCheck(GetHandle(), problem);
        return checked == SQLITE_OK ? SQLITE_OK : Refuse(checked, "it fails its check: " + problem);
    };
    int result = 0;
    if (version <= 0) {
        // Only a file without any table is ours to fill; anything else may be someone's data.
        if (!names.empty()) return Refuse(kNoUsableVersion, "it holds tables but no readable schema version");
        if (const int checked = checkBeforeWriting(); checked != SQLITE_OK) return checked;
        CreateTables();
        if (ReadVersion() != kSchemaVersion) return Refuse(GetErrorCode() ? GetErrorCode() : SQLITE_ERROR,
                                                           "the schema could not be created: " + GetErrorText());
        m_isNew = true;
        AddMissingIndexes(true);
    } else if (version < kSchemaVersion) {
        if (const int checked = checkBeforeWriting(); checked != SQLITE_OK) return checked;
        std::string error;
        rc = Upgrade(version, error);
        if (rc != SQLITE_OK)
            return Refuse(rc, "the upgrade from schema version " + std::to_string(version) + " failed: " + error);
        AddMissingIndexes(true);
    } else if (version > kSchemaVersion) {
        result = kNewerSchema;
    } else if ((rc = AddMissingIndexes(false)) != SQLITE_OK) {
        return rc;
    }

    CreateRuntimeTables(this);
    // Without the guard a caller's REPLACE would delete rows it may not.
    if (const int guarded = GuardDeletes(GetHandle(), m_deleteRights); guarded != SQLITE_OK)
        return Refuse(guarded, "the guard of its deletes could not be set: " + GetErrorText());
    m_guardsDeletes = true;
    m_followsReplaceDeletes = true;
    GuardReplaces();
    SetAuthorizer(&CBVDB::Authorize, this);
    m_openSqlLength = sqlite3_limit(GetHandle(), SQLITE_LIMIT_SQL_LENGTH, -1);
    m_openProgramSteps = sqlite3_limit(GetHandle(), SQLITE_LIMIT_VDBE_OP, -1);
    ApplyLimits();
    sqlite3_progress_handler(GetHandle(), kProgressSteps, &CBVDB::OnProgress, this);
    m_tclInterp = std::make_unique<CDBTclScripts>(*this);
    return result;
}

int CBVDB::OpenReader(bool runtimeTables)
{
    const int rc = CSqlConn::Open();
    if (rc != SQLITE_OK) return rc;
    if (runtimeTables) CreateRuntimeTables(this);
    RunPlain(*this, "PRAGMA query_only=1");
    SetAuthorizer(&CBVDB::Authorize, this);
    m_openSqlLength = sqlite3_limit(GetHandle(), SQLITE_LIMIT_SQL_LENGTH, -1);
    m_openProgramSteps = sqlite3_limit(GetHandle(), SQLITE_LIMIT_VDBE_OP, -1);
    ApplyLimits();
    sqlite3_progress_handler(GetHandle(), kProgressSteps, &CBVDB::OnProgress, this);
    return SQLITE_OK;
}

void CBVDB::ApplyLimits()
{
    if (!GetHandle()) return;
    const int64_t valueBytes = GetSettingInt("SqlMaxValueBytes", kDefaultMaxValueBytes);
    sqlite3_limit(GetHandle(), SQLITE_LIMIT_LENGTH, static_cast<int>(std::clamp<int64_t>(valueBytes, 1, INT_MAX)));
    m_callerMaxResultBytes = std::max<int64_t>(0, GetSettingInt("SqlMaxResultBytes", kDefaultMaxResultBytes));
    m_callerMaxStatementBytes = CallerMaxStatementBytes();
    m_callerMaxMemoryBytes = std::max<int64_t>(1 << 20, GetSettingInt("SqlMaxMemoryBytes", kDefaultMaxMemoryBytes));
    m_callersMaxMemoryBytes = std::max(m_callerMaxMemoryBytes,
                                       GetSettingInt("SqlMaxCallersMemoryBytes", kDefaultMaxCallersMemoryBytes));
    SetSharedMemoryLimit(m_callersMaxMemoryBytes);
    SetMaxResultBytes(0);
    BoundCaller(true);
}

void CBVDB::SetDeadline(std::chrono::steady_clock::time_point deadline)
{
    m_stop.deadline = deadline;
    Rewatch();
}

void CBVDB::SetServesCaller(bool caller)
{
    m_stop.servesCaller = caller;
    Rewatch();
    BoundCaller();
}

void CBVDB::SetRightsMask(int64_t mask)
{
    m_rightsMask = mask;
    BoundCaller();
    GuardReplaces();
}

// Only a run that may meet the guard has SQLite fire delete triggers for the rows its REPLACE
// removes: for every other run a REPLACE records its change as it always did, not as a delete and
// an insert that the server's managers and the consoles would take for the row's end. Between
// requests (no rights) it stays as it is, so a request's statements are not all prepared again.
void CBVDB::GuardReplaces()
{
    if (m_rightsMask == 0 || !m_guardsDeletes || !GetHandle()) return;
    const bool on = (uint64_t(m_rightsMask) & m_deleteRequirements) != m_deleteRequirements;
    if (on == m_followsReplaceDeletes) return;
    // Recursive triggers: SQLite then fires delete triggers for the rows a REPLACE removes. The
    // server sets it, whoever the run is for.
    const int64_t mask = m_rightsMask;
    m_rightsMask = kAllRights;
    const int rc = sqlite3_exec(GetHandle(), on ? "PRAGMA recursive_triggers=ON" : "PRAGMA recursive_triggers=OFF",
                                nullptr, nullptr, nullptr);
    m_rightsMask = mask;
    if (rc == SQLITE_OK)
        m_followsReplaceDeletes = on;
    else if (on)
        m_rightsMask = 0;  // Unguarded, the run may do nothing.
}

void CBVDB::SetTurn(std::chrono::steady_clock::time_point end, const std::atomic<int>* writerRequests)
{
    m_stop.turnEnd = end;
    m_stop.writerRequests = writerRequests;
    Rewatch();
}

void CBVDB::SetPreparingText(std::string_view text) { SetPreparing(text); }

void CBVDB::WatchPreparation(bool preparing)
{
    m_stop.preparing = preparing;
    Rewatch();
}

void CBVDB::SetPreparing(std::string_view text)
{
    WatchPreparation(!text.empty());
    // A long text takes SQLite a while before the statement runs: the log shows where it is.
    if (m_stop.preparing && m_stop.servesCaller)
        GetLogFile().Log(LOG_DATABASE, "Preparing a statement of %s: %.40s (%zu bytes of text)\n",
                         GetUserName().c_str(), text.data(), text.size());
}

void CBVDB::Rewatch() { WatchStatements(GetHandle(), m_stop); }

void CBVDB::BoundCaller(bool again)
{
    const bool bounded = m_stop.servesCaller && (m_rightsMask & kRightAdminister) == 0;
    if (!GetHandle() || m_openSqlLength <= 0 || (bounded == m_bounded && !again)) return;
    m_bounded = bounded;
    // The budget counts on the thread that serves the caller now; what the last one counted goes
    // back to the shared bound before it starts again.
    SetThreadMemoryBudget(nullptr);
    m_budget = MemoryBudget{m_callerMaxMemoryBytes};
    if (bounded) SetThreadMemoryBudget(&m_budget);
    sqlite3_limit(GetHandle(), SQLITE_LIMIT_SQL_LENGTH,
                  bounded ? static_cast<int>(std::min<int64_t>(m_callerMaxStatementBytes, m_openSqlLength))
                          : m_openSqlLength);
    sqlite3_limit(GetHandle(), SQLITE_LIMIT_VDBE_OP,
                  bounded ? std::min(kCallerMaxProgramSteps, m_openProgramSteps) : m_openProgramSteps);
}

int CBVDB::ExplainFailure(int rc, bool preparing, std::string& text) const
{
    if (!m_bounded) return rc;
    const auto now = std::chrono::steady_clock::now();
    const bool pastDeadline = m_stop.deadline != std::chrono::steady_clock::time_point{} && now > m_stop.deadline;
    if (rc == SQLITE_INTERRUPT && !pastDeadline && m_stop.TurnOver(now)) {
        text = "interrupted at the end of its turn: a caller without the administer right holds the database "
               "writer for " + std::to_string(CWriterTurns::kTurnSeconds) +
               " seconds at a time while other requests wait for it";
        return rc;
    }
    if (rc == SQLITE_NOMEM && m_budget.exceededShared) {
        text = "the statements of callers without the administer right running now need more than " +
               std::to_string(m_callersMaxMemoryBytes) + " bytes of memory together, the most they may take at once";
        return SQLITE_TOOBIG;
    }
    if (rc == SQLITE_NOMEM && m_budget.exceeded) {
        text = "the statement needs more than " + std::to_string(m_callerMaxMemoryBytes) +
               " bytes of memory, the most a caller without the administer right may take";
        return SQLITE_TOOBIG;
    }
    if (!preparing) return rc;
    // SQLite tells a program past its bound as lack of memory, a text past its bound as a value
    // too big.
    if (rc == SQLITE_NOMEM) {
        text = "the statement needs more than " + std::to_string(kCallerMaxProgramSteps) +
               " program steps, the most a caller without the administer right may run";
        return SQLITE_TOOBIG;
    }
    if (rc == SQLITE_TOOBIG) text = StatementTooLong(m_callerMaxStatementBytes);
    return rc;
}

int64_t CBVDB::CallerMaxStatementBytes()
{
    return std::clamp<int64_t>(GetSettingInt("SqlMaxStatementBytes", kDefaultMaxStatementBytes), 1, INT_MAX);
}

std::string CBVDB::StatementTooLong(int64_t maxBytes)
{
    return "the statement is longer than " + std::to_string(maxBytes) +
           " bytes, the longest a caller without the administer right may send";
}

bool CBVDB::MustStop() const
{
    // The coarse clock is the steady clock's, a few milliseconds behind, and a fraction of its cost:
    // it is read every few steps of every statement.
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC_COARSE, &now);
    const auto coarse = std::chrono::seconds(now.tv_sec) + std::chrono::nanoseconds(now.tv_nsec);
    return m_stop.MustStop(std::chrono::steady_clock::time_point(
        std::chrono::duration_cast<std::chrono::steady_clock::duration>(coarse)));
}

int CBVDB::OnProgress(void* self) { return static_cast<CBVDB*>(self)->MustStop() ? 1 : 0; }

void CBVDB::RegisterFunctions()
{
    CSqlConn::RegisterFunctions();
    RegisterSqlFunctions(*this);
}

std::string CBVDB::EvalTcl(const std::string& script)
{
    // A script ends with the statement's time too.
    return m_tclInterp ? m_tclInterp->Eval(script, m_stop.servesCaller ? kCallerScriptSeconds : 0, m_stop.deadline)
                       : std::string();
}

int CBVDB::Refuse(int result, std::string reason)
{
    m_openError = "Database " + GetFileName() + " not opened: " + reason;
    GetLogFile().Log(LOG_DATABASE, "%s\n", m_openError.c_str());
    m_fetchQuery.Finalize();
    CSqlConn::Close();
    return result;
}

namespace {

void NoteChangedRow(void* cache, int, const char*, const char* table, sqlite3_int64)
{
    static_cast<CReadCache*>(cache)->NoteChanged(table);
}

int NoteCommit(void* cache)
{
    static_cast<CReadCache*>(cache)->BeforeCommit();
    return 0;
}

}  // namespace

void CBVDB::ObserveChanges(CReadCache* cache)
{
    m_changeObserver = cache;
    if (!GetHandle()) return;
    sqlite3_update_hook(GetHandle(), cache ? &NoteChangedRow : nullptr, cache);
    sqlite3_commit_hook(GetHandle(), cache ? &NoteCommit : nullptr, cache);
}

int CBVDB::Close()
{
    ForgetStatements(GetHandle());
    m_tclInterp.reset();
    m_fetchQuery.Finalize();
    return CSqlConn::Close();
}

bool CBVDB::TableExists(const std::string& name)
{
    std::vector<std::string> names;
    GetTableNames(names, true);
    return std::any_of(names.begin(), names.end(),
                       [&](const std::string& n) { return strcasecmp(n.c_str(), name.c_str()) == 0; });
}

int CBVDB::ReadVersion()
{
    if (!GetHandle()) return -1;
    char** table = nullptr;
    int rows = 0;
    int columns = 0;
    const int rc = sqlite3_get_table(GetHandle(), "SELECT Version FROM Version;", &table, &rows, &columns, nullptr);
    int version = -1;
    // The first row of the result holds the column name.
    if (rc == SQLITE_OK && rows > 0 && columns > 0) version = Atoi(table[columns] ? table[columns] : "");
    sqlite3_free_table(table);
    return version;
}

int CBVDB::ExecuteBatch(const std::vector<std::string>& statements, CDataTable* result)
{
    const int rc = CSqlConn::ExecuteBatch(statements, nullptr, result, false);
    NotifyChange();
    return rc;
}

int CBVDB::Authorize(void* self, int action, const char* arg1, const char* arg2, const char* database,
                     const char* trigger)
{
    auto* db = static_cast<CBVDB*>(self);
    const AuthorizerContext context{db->m_policies, db->m_rightsMask, db->m_replicable, db->GetHandle(),
                                    db->IsRunningOwnStatement()};
    const int rc = AuthorizeAccess(context, action, arg1, arg2, database, trigger);
    if (!db->m_changeObserver || rc != SQLITE_OK || !arg1) return rc;
    switch (action)
    {
    case SQLITE_DROP_TABLE:
    case SQLITE_DROP_TEMP_TABLE:
    case SQLITE_DROP_VIEW:
    case SQLITE_DROP_TEMP_VIEW:
    case SQLITE_DROP_VTABLE:
        db->m_droppingTable = arg1;
        return rc;
    case SQLITE_DELETE:
        break;
    default:
        return rc;
    }
    // A drop asks for a delete of its table after its own check, and an ignored one would drop
    // nothing; the drop's reads are freed here, as it is prepared.
    if (strcasecmp(arg1, db->m_droppingTable.c_str()) == 0)
    {
        db->m_droppingTable.clear();
        db->m_changeObserver->NoteChanged(arg1);
        return rc;
    }
    // Any other observed delete goes row by row, never by truncation, so the update hook sees every
    // row however often the statement runs. The schema table's own deletes are left alone.
    if (strncasecmp(arg1, "sqlite_", 7) != 0) return SQLITE_IGNORE;
    return rc;
}
