/*
 * Runs SQL text of one or more statements on a connection, and turns a query into bytes and back.
 * Execute loops over the text: PrepareNext cuts off the next statement and binds its variables,
 * then StepAll runs it or FetchInto loads its rows, until m_position is npos. A statement holds
 * one transaction level of the connection while it runs. When Execute answers SQLITE_BUSY it keeps
 * its place, and the next call goes on from there instead of starting over. The last prepared
 * statement stays with its text, so that running the same text again can skip the prepare.
 */
#include "SqlQuery.h"

#include "DataTable.h"
#include "Serialize.h"
#include "SqlConn.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr uint32_t kStreamText = 1;
constexpr uint32_t kStreamVariables = 2;
// Rows are added in blocks that double up to a limit, so that a long result grows its columns a
// few times rather than in thousands of small steps.
constexpr int64_t kMinRowBlock = 256;
constexpr int64_t kMaxRowBlock = 65536;

// The column's type word when its declaration gives none (an expression, a PRAGMA): from the
// value of the first row.
const char* TypeWordOfValue(int type)
{
    // NULL falls to text, and so does a column without a first row, for which FetchInto passes
    // SQLITE_NULL.
    switch (type) {
    case SQLITE_INTEGER: return "int";
    case SQLITE_FLOAT: return "real";
    case SQLITE_BLOB: return "blob";
    default: return "text";
    }
}

std::string ColumnName(const char* name)
{
    // Square brackets are dropped, so "[Order]" becomes "Order"; a null name gives an empty one.
    std::string result;
    for (const char* p = name ? name : ""; *p; ++p)
        if (*p != '[' && *p != ']') result += *p;
    return result;
}

}  // namespace

CSqlQuery::~CSqlQuery() { Finalize(); }

// The prepared statement and m_keptText survive, so the next run of the same text can still reuse
// them; Finalize is what drops them.
void CSqlQuery::Reset()
{
    // A paused statement is left mid-result: rewind it so that it can be reused, and give back
    // the transaction level it held.
    if (m_fetchPaused && m_stmt) sqlite3_reset(m_stmt);
    GiveBackLevels();
    m_reused = false;
    m_resume = false;
    m_fetchPaused = false;
    m_position = std::string::npos;
    m_variables.RemoveAll();
    m_timeSlice = 0;
    CConstructSql::Reset();
}

int CSqlQuery::Finalize()
{
    int rc = SQLITE_OK;
    if (m_stmt) rc = sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_keptText.clear();
    m_resume = false;
    m_fetchPaused = false;
    m_position = std::string::npos;
    // Comes after the statement is gone, because releasing a level may end the transaction, and a
    // statement still running could stand in the way of that.
    GiveBackLevels();
    return rc;
}

// Takes ownership of the statement and finalizes the one held before. The text must be the one it
// was prepared from, since PrepareNext decides by it whether the statement can be reused.
void CSqlQuery::AdoptStatement(sqlite3_stmt* statement, std::string_view text)
{
    if (m_stmt) sqlite3_finalize(m_stmt);
    m_stmt = statement;
    m_keptText.assign(text);
    m_errorText.clear();
}

// Ownership passes to the caller, who has to finalize the statement; a null answer means there was
// none.
sqlite3_stmt* CSqlQuery::ReleaseStatement()
{
    sqlite3_stmt* statement = m_stmt;
    m_stmt = nullptr;
    m_keptText.clear();
    return statement;
}

// Returns the new variable's index, counted from 0, as the SetVariable methods expect it.
int64_t CSqlQuery::PushVariable(CSqlVariable variable)
{
    m_variables.push_back(std::move(variable));
    return static_cast<int64_t>(m_variables.size()) - 1;
}

int64_t CSqlQuery::AddVariable(const std::string& name)
{
    CSqlVariable variable;
    variable.SetName(name);
    return PushVariable(std::move(variable));
}

int64_t CSqlQuery::AddVariable(const std::string& name, int value) { return PushVariable(CSqlVariable(name, value)); }
int64_t CSqlQuery::AddVariable(const std::string& name, int64_t value) { return PushVariable(CSqlVariable(name, value)); }
int64_t CSqlQuery::AddVariable(const std::string& name, double value) { return PushVariable(CSqlVariable(name, value)); }

int64_t CSqlQuery::AddVariable(const std::string& name, const std::string& value)
{
    CSqlVariable variable;
    variable.SetString(name, value);
    return PushVariable(std::move(variable));
}

CSqlVariable& CSqlQuery::VariableAt(int64_t index)
{
    if (index < 0 || index >= static_cast<int64_t>(m_variables.size()))
        throw std::invalid_argument("variable index out of range");
    return m_variables[static_cast<size_t>(index)];
}

void CSqlQuery::SetVariableInt(int64_t index, int value) { VariableAt(index).SetInt(value); }
void CSqlQuery::SetVariableInt64(int64_t index, int64_t value) { VariableAt(index).SetInt64(value); }
void CSqlQuery::SetVariableDouble(int64_t index, double value) { VariableAt(index).SetDouble(value); }
void CSqlQuery::SetVariableString(int64_t index, const std::string& value) { VariableAt(index).SetString(value); }

// Returns the total and not an index: with three variables present, appending two answers 5.
int64_t CSqlQuery::AddVariables(const CSqlVariableArray& variables)
{
    m_variables.Append(variables);
    return static_cast<int64_t>(m_variables.size());
}

void CSqlQuery::SetVariables(const CSqlVariableArray* variables)
{
    if (variables) m_variables.Copy(*variables);
    else m_variables.RemoveAll();
}

void CSqlQuery::ClearVariables() { m_variables.RemoveAll(); }

void CSqlQuery::HoldLevel(CSqlConn& conn)
{
    m_levelConn = &conn;
    ++m_heldLevels;
    conn.HoldLevel(this);
}

void CSqlQuery::ReleaseLevel()
{
    if (m_heldLevels <= 0) return;
    CSqlConn* conn = m_levelConn;
    // The query's own state is settled before the connection is called, as that call may end the
    // transaction; the connection is therefore kept in a local first.
    if (--m_heldLevels == 0) m_levelConn = nullptr;
    if (conn) conn->ReleaseLevel(this);
}

void CSqlQuery::GiveBackLevels()
{
    while (m_heldLevels > 0) ReleaseLevel();
}

int CSqlQuery::Execute(CSqlConn& conn, CDataTable* result)
{
    // A fresh run starts at the first statement and the first variable. A resumed one keeps
    // position, row cursor, variable index and byte count, and leaves the table's earlier rows
    // alone.
    if (!m_resume) {
        m_sql = GetSql();
        m_position = 0;
        m_rowCursor = 0;
        m_parameterIndex = 0;
        m_resultBytes = 0;
        m_fetchPaused = false;
        if (result) result->Clear();
    }
    bool resuming = m_resume;
    m_resume = false;
    int rc = SQLITE_OK;
    do {
        // Resuming either continues a paused fetch or retries the prepare that answered busy.
        const bool continuing = resuming && m_fetchPaused;
        // Applies to the first pass alone; the statements after it are prepared and fetched from
        // their start.
        resuming = false;
        rc = continuing ? SQLITE_OK : PrepareNext(conn);
        // Text left over that holds just blanks or a comment prepares without error but yields no
        // statement, so there is nothing to run, hold or reset.
        const bool ran = rc == SQLITE_OK && m_stmt;
        if (ran) {
            // A paused fetch still has the level it took when it began; a second one would not be
            // given back when the statement ends.
            if (!continuing) HoldLevel(conn);
            try {
                rc = result ? FetchInto(*result, continuing, conn.GetMaxResultBytes()) : StepAll();
                // SQLite can answer SQLITE_TOOBIG for reasons of its own, so the byte count
                // decides whether the connection's limit was the cause.
                if (rc == SQLITE_TOOBIG && conn.GetMaxResultBytes() > 0 && m_resultBytes > conn.GetMaxResultBytes())
                    m_errorText = "the result is larger than " + std::to_string(conn.GetMaxResultBytes()) + " bytes";
                else if (rc != SQLITE_OK && rc != SQLITE_BUSY) {
                    m_errorText = sqlite3_errmsg(conn.GetHandle());
                    rc = conn.ExplainFailure(rc, false, m_errorText);
                }
            } catch (...) {
                // An exception does not leave Execute: it becomes result 1 without a text and
                // takes the failure path below.
                rc = 1;
                m_errorText.clear();
            }
        }
        // StepAll and FetchInto report a lock that outlasted the wait under another code, so this
        // is a paused fetch or a busy prepare. Statement, level and position stay as they are for
        // the next call.
        if (rc == SQLITE_BUSY) {
            m_resume = true;
            break;
        }
        // A failure ends the whole run: the statements after it are not prepared, and the failed
        // one is not kept for reuse.
        if (rc != SQLITE_OK) {
            if (m_stmt) sqlite3_finalize(m_stmt);
            m_stmt = nullptr;
            m_keptText.clear();
            m_fetchPaused = false;
            GiveBackLevels();
            m_position = std::string::npos;
            break;
        }
        if (ran) {
            // Reset comes before the release, so that the statement is no longer mid-run if the
            // level's release ends the transaction. It stays prepared for reuse.
            sqlite3_reset(m_stmt);
            ReleaseLevel();
        }
    } while (m_position != std::string::npos);

    if (result) {
        result->AcceptChanges();
        result->SetLastInsertRowId(conn.GetLastInsertRowId());
        result->SetChangeCount(conn.GetChanges());
    }
    return rc;
}

int CSqlQuery::Prepare(sqlite3* handle, const char* position)
{
    // The length -1 makes SQLite read up to the terminating zero; m_rest then points into m_sql,
    // just past the first statement.
    return sqlite3_prepare_v2(handle, position, -1, &m_stmt, &m_rest);
}

int CSqlQuery::PrepareNext(CSqlConn& conn)
{
    const char* position = m_sql.c_str() + m_position;
    const std::string_view rest(position, m_sql.size() - m_position);
    // The kept text must be all that remains, or end in ";". Otherwise a kept "select a from t"
    // would match the start of "select a from t2" and run on the wrong table.
    const bool sameText = m_stmt && !m_keptText.empty() && rest.starts_with(m_keptText) &&
                          (rest.size() == m_keptText.size() || m_keptText.back() == ';');
    // A statement belongs to the connection that prepared it.
    if (sameText && sqlite3_db_handle(m_stmt) == conn.GetHandle()) {
        m_position += m_keptText.size();
        if (m_position >= m_sql.size()) m_position = std::string::npos;
        m_reused = true;
        return BindVariables();
    }
    if (m_stmt) sqlite3_finalize(m_stmt);
    m_stmt = nullptr;
    m_keptText.clear();
    m_reused = false;
    if (!conn.GetHandle()) {
        m_errorText = "No Sqlite connection";
        return -1;
    }
    conn.SetPreparingText(std::string_view(position, m_sql.size() - m_position));
    const int rc = Prepare(conn.GetHandle(), position);
    conn.SetPreparingText({});
    // m_position has not moved yet, so a prepare that answered busy is retried at the same
    // statement.
    if (rc != SQLITE_OK) {
        m_errorText = sqlite3_errmsg(conn.GetHandle());
        return conn.ExplainFailure(rc, true, m_errorText);
    }
    // For "delete from a;delete from b" the first prepare keeps "delete from a;" and moves the
    // position to 14. The second reaches the terminating zero, and npos ends the loop in Execute.
    m_keptText.assign(position, m_rest);
    m_position = static_cast<size_t>(m_rest - m_sql.c_str());
    if (*m_rest == '\0' || m_position >= m_sql.size()) m_position = std::string::npos;
    m_errorText.clear();
    return BindVariables();
}

// Variables are taken by position, without regard to their names, and the index runs on across the
// statements of one run: if the first has two placeholders, the second starts with variable 2. An
// empty list binds nothing and is no error, surplus variables are ignored, and too few answer
// SQLITE_RANGE.
int CSqlQuery::BindVariables()
{
    if (!m_stmt || m_variables.empty()) return SQLITE_OK;
    const int count = sqlite3_bind_parameter_count(m_stmt);
    for (int i = 1; i <= count; ++i) {
        if (m_parameterIndex >= static_cast<int64_t>(m_variables.size())) {
            m_errorText = "Not enough variables for the statement's placeholders";
            return SQLITE_RANGE;
        }
        const CSqlVariable& variable = m_variables[static_cast<size_t>(m_parameterIndex++)];
        int rc = SQLITE_OK;
        switch (variable.GetType()) {
        case CSqlValue::TypeText: {
            const std::string& text = variable.GetString();
            // SQLITE_TRANSIENT makes SQLite copy the text, so the variable may change or go while
            // the statement is still in use.
            rc = sqlite3_bind_text(m_stmt, i, text.data(), static_cast<int>(text.size()), SQLITE_TRANSIENT);
            break;
        }
        case CSqlValue::TypeInt: rc = sqlite3_bind_int(m_stmt, i, variable.GetInt()); break;
        case CSqlValue::TypeInt64: rc = sqlite3_bind_int64(m_stmt, i, variable.GetInt64()); break;
        case CSqlValue::TypeDouble: rc = sqlite3_bind_double(m_stmt, i, variable.GetDouble()); break;
        default: break;
        }
        if (rc != SQLITE_OK) {
            m_errorText = sqlite3_errstr(rc);
            return rc;
        }
    }
    return SQLITE_OK;
}

// Busy waits are the connection's busy handler's (bounded); a step still busy after it fails.
int CSqlQuery::StepAll()
{
    for (;;) {
        const int rc = sqlite3_step(m_stmt);
        if (rc == SQLITE_ROW) continue;
        if (rc == SQLITE_DONE || rc == SQLITE_OK) return SQLITE_OK;
        // Plain SQLITE_BUSY would make Execute keep the statement as paused, so a lock is reported
        // as SQLITE_BUSY_TIMEOUT, which Execute treats as a failure.
        return rc == SQLITE_BUSY ? SQLITE_BUSY_TIMEOUT : rc;
    }
}

// Counts text and blobs by their length and other values as 8 bytes: an integer, a NULL and a
// five-byte text make 8 + 8 + 5 = 21.
int64_t CSqlQuery::RowBytes(int count) const
{
    int64_t bytes = 0;
    for (int i = 0; i < count; ++i) {
        const int type = sqlite3_column_type(m_stmt, i);
        bytes += type == SQLITE_TEXT || type == SQLITE_BLOB ? sqlite3_column_bytes(m_stmt, i) : 8;
    }
    return bytes;
}

// Puts the statement's columns to the right of those already in the table and fills them from row
// 0, so the results of several statements stand side by side. If the first gave two columns and
// three rows, the next one's first column has index 2 and its first row shares row 0.
int CSqlQuery::FetchInto(CDataTable& table, bool continuing, int64_t maxBytes)
{
    const auto start = std::chrono::steady_clock::now();
    int count = sqlite3_column_count(m_stmt);
    bool columnsPending = !continuing;
    std::vector<int> kinds;
    // The rows of the last block that stay unused are removed when the statement's fetch ends. A
    // pause keeps them: removed, the next slice's block would move every row fetched so far.
    const auto trim = [&] {
        // Rows of earlier statements count as used: with three rows before, a statement that gave
        // one row leaves three, and one that gave five leaves five.
        const int64_t used = std::max(m_rowsBefore, m_rowCursor);
        if (table.GetRowCount() > used) table.RemoveRows(used, table.GetRowCount() - used);
    };
    if (columnsPending) {
        m_firstColumn = table.GetColumnCount();
        m_rowCursor = 0;
        m_rowsBefore = table.GetRowCount();
    }
    for (;;) {
        const int rc = sqlite3_step(m_stmt);
        // The columns are added after the first step whether or not it gave a row, so an empty
        // result still has its columns.
        if (columnsPending) {
            // A statement prepared before another connection changed the schema is prepared again
            // by its first step, and may answer other columns then.
            count = sqlite3_column_count(m_stmt);
            // Without a declared type the column takes the kind of its first value, which is only
            // known once the first row is there.
            for (int i = 0; i < count; ++i) {
                const char* declared = sqlite3_column_decltype(m_stmt, i);
                const char* word = declared ? declared
                                            : TypeWordOfValue(rc == SQLITE_ROW ? sqlite3_column_type(m_stmt, i) : SQLITE_NULL);
                table.AddColumnOfType(ColumnName(sqlite3_column_name(m_stmt, i)), word);
            }
            columnsPending = false;
        }
        if (rc == SQLITE_ROW) {
            if (kinds.empty())
                for (int i = 0; i < count; ++i) kinds.push_back(table.GetColumnTypeAt(m_firstColumn + i));
            if (sqlite3_data_count(m_stmt) == count) {
                // An empty table gets 256 rows, then 256 more, then 512, doubling from there; from
                // 65536 rows on, a block adds 65536.
                if (m_rowCursor >= table.GetRowCount())
                    table.AddEmptyRows(std::clamp<int64_t>(table.GetRowCount(), kMinRowBlock, kMaxRowBlock));
                if (maxBytes > 0) {
                    // The row is counted before it is loaded. The sum covers all statements and
                    // slices of the run, since just a fresh Execute sets it back to 0.
                    m_resultBytes += RowBytes(count);
                    if (m_resultBytes > maxBytes) {
                        // A result that large would take the server's memory: none of it is kept.
                        table.Clear();
                        m_rowCursor = 0;
                        m_fetchPaused = false;
                        return SQLITE_TOOBIG;
                    }
                }
                for (int i = 0; i < count; ++i) LoadCell(table, i, kinds[static_cast<size_t>(i)]);
                ++m_rowCursor;
            }
        } else {
            trim();
            m_fetchPaused = false;
            if (rc == SQLITE_DONE || rc == SQLITE_OK) return SQLITE_OK;
            return rc == SQLITE_BUSY ? SQLITE_BUSY_TIMEOUT : rc;
        }
        // Tested after a row is stored, so a call that resumes takes at least one step forward and
        // the next step gives the next row, with none lost or doubled. A time slice of 0 turns
        // pausing off.
        if (m_timeSlice != 0 &&
            std::chrono::steady_clock::now() - start > std::chrono::milliseconds(kSliceMs)) {
            m_fetchPaused = true;
            return SQLITE_BUSY;
        }
    }
}

// The kind is that of the table's column, not of the value, so SQLite converts where they differ:
// the text "12" in an Int64 column arrives as 12.
void CSqlQuery::LoadCell(CDataTable& table, int i, int kind)
{
    const int64_t column = m_firstColumn + i;
    switch (kind) {
    case CDataColumn::TypeString:
        table.LoadStringAt(m_rowCursor, column, reinterpret_cast<const char*>(sqlite3_column_text(m_stmt, i)));
        break;
    case CDataColumn::TypeUInt:
        // Keeps the low 32 bits, so -1 arrives as 4294967295.
        table.LoadUIntAt(m_rowCursor, column, static_cast<uint32_t>(sqlite3_column_int64(m_stmt, i)));
        break;
    case CDataColumn::TypeInt64: table.LoadInt64At(m_rowCursor, column, sqlite3_column_int64(m_stmt, i)); break;
    case CDataColumn::TypeDouble: table.LoadDoubleAt(m_rowCursor, column, sqlite3_column_double(m_stmt, i)); break;
    case CDataColumn::TypeBlob: {
        // The bytes are asked for before their size, because fetching them may convert the value
        // and change its length.
        const void* bytes = sqlite3_column_blob(m_stmt, i);
        const int size = sqlite3_column_bytes(m_stmt, i);
        table.LoadBlobAt(m_rowCursor, column, CBlob(static_cast<const char*>(bytes), static_cast<size_t>(size)));
        break;
    }
    default: break;
    }
}

// The text is written as GetSql gives it now, so a query put together by the builder comes back
// from Read as plain text.
int CSqlQuery::Write(CSerialize& stream) const
{
    stream.WriteVersion();
    stream.WriteStringRecord(kStreamText, GetSql());
    stream.WriteHeader(kStreamVariables, CSerialize::KindNested);
    m_variables.Write(stream);
    stream.WriteHeader(0, CSerialize::KindEnd);
    return 0;
}

int CSqlQuery::ToBytes(std::string& bytes) const
{
    CSerialize stream;
    Write(stream);
    bytes = stream.Detach();
    return 0;
}

// Accepts the text and the variables in either order, once each; a repeated record, an unknown id
// or a wrong kind makes the stream unsound. Returns 0, or -1 with text and variables emptied.
int CSqlQuery::Read(CSerialize& stream)
{
    m_variables.RemoveAll();
    // The writer always writes the text, the variables and the end: a stream that lacks one
    // was cut short, and its text must not run with missing variables.
    std::optional<std::string> text;
    bool variables = false;
    bool ended = false;
    bool sound = stream.ReadVersion() && stream.GetVersion() <= 1;
    while (sound && !ended && stream.Remaining() > 0) {
        uint32_t id = 0;
        uint8_t kind = 0;
        std::string_view read;
        if (!stream.ReadHeader(id, kind)) {
            sound = false;
        } else if (kind == CSerialize::KindEnd) {
            // Reading stops at the end mark and leaves in the stream whatever follows it.
            ended = true;
        } else if (id == kStreamText && kind == CSerialize::KindString && !text) {
            sound = stream.ReadText(read);
            text = read;
        } else if (id == kStreamVariables && kind == CSerialize::KindNested && !variables) {
            // The variables go straight into the query before the rest is checked, which is why
            // the failure path has to remove them again.
            sound = m_variables.Read(stream) == 0;
            variables = true;
        } else {
            sound = false;
        }
    }
    if (sound && ended && text && variables) {
        SetSql(*text);
        return 0;
    }
    // Nothing of a damaged or newer stream may run.
    m_variables.RemoveAll();
    SetSql("");
    return -1;
}

int CSqlQuery::FromBytes(std::string_view bytes)
{
    CSerialize stream(bytes);
    return Read(stream);
}
