#pragma once
// A statement builder that runs its text on a connection and, when asked, fills a table with the
// result rows. The text may hold several statements separated by ";": they run one after another,
// their placeholders take the variables in order, and the rows of all of them land in one table.
// A fetch can run in time slices (result 5 until it has finished), and the last prepared statement
// is kept and reused when the next statement text is the same.
#include "ConstructSql.h"
#include "SqlVariableArray.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <string_view>

class CDataTable;
class CSerialize;
class CSqlConn;

class CSqlQuery : public CConstructSql
{
public:
    // How long one slice of a time-sliced fetch steps before it pauses.
    static constexpr int kSliceMs = 10;

    CSqlQuery() = default;
    ~CSqlQuery() override;
    CSqlQuery(const CSqlQuery&) = delete;
    CSqlQuery& operator=(const CSqlQuery&) = delete;

    void Reset() override;
    int Finalize();

    void SetTimeSlice(uint32_t milliseconds) { m_timeSlice = milliseconds; }
    uint32_t GetTimeSlice() const { return m_timeSlice; }

    // Each returns the index of the new variable. A variable without value is not bound.
    int64_t AddVariable(const std::string& name);
    int64_t AddVariable(const std::string& name, int value);
    int64_t AddVariable(const std::string& name, int64_t value);
    int64_t AddVariable(const std::string& name, double value);
    int64_t AddVariable(const std::string& name, const std::string& value);
    int64_t AddVariable(const std::string& name, const char* value) { return AddVariable(name, std::string(value)); }
    // Throw std::invalid_argument for an index outside the list.
    void SetVariableInt(int64_t index, int value);
    void SetVariableInt64(int64_t index, int64_t value);
    void SetVariableDouble(int64_t index, double value);
    void SetVariableString(int64_t index, const std::string& value);
    int64_t AddVariables(const CSqlVariableArray& variables);
    void SetVariables(const CSqlVariableArray* variables);
    void ClearVariables();
    const CSqlVariableArray& GetVariables() const { return m_variables; }

    // SQLite's result code; -1 without connection, 1 when an exception interrupted the run,
    // 5 when the text is not finished yet (the next call continues it).
    int Execute(CSqlConn& conn, CDataTable* result = nullptr);
    int ExecuteOn(CSqlConn& conn) { return Execute(conn, nullptr); }
    int ExecuteInto(CSqlConn& conn, CDataTable& result) { return Execute(conn, &result); }

    // Takes over a statement prepared on the connection of the next run, whose text is the
    // query's text from its start up to the length of `text`: that run uses it instead of
    // preparing it again.
    void AdoptStatement(sqlite3_stmt* statement, std::string_view text);
    // Hands over the statement kept from the last run (reset by a finished run), or null.
    sqlite3_stmt* ReleaseStatement();

    const std::string& GetErrorText() const { return m_errorText; }
    // Bytes of values the last run fetched into its result table (counted while a limit is set).
    int64_t GetResultBytes() const { return m_resultBytes; }
    // The text of a run made elsewhere (a partner server's, a copy's).
    void SetErrorText(std::string text) { m_errorText = std::move(text); }
    bool IsResuming() const { return m_resume; }
    bool IsReused() const { return m_reused; }

    // Stream form: the text and the variables, as the console and partner servers send them.
    int Write(CSerialize& stream) const;
    int ToBytes(std::string& bytes) const;
    // -1 for a newer format or a damaged stream, one without its text, variables or end record
    // among them (the query is then left empty), else 0. A read holds at most
    // CSqlVariableArray::StreamMemoryPerByte bytes of memory per byte of the stream.
    int Read(CSerialize& stream);
    int FromBytes(std::string_view bytes);

protected:
    // Prepares the statement at `position`; sets the statement and the rest of the text.
    virtual int Prepare(sqlite3* handle, const char* position);

    sqlite3_stmt* m_stmt = nullptr;
    const char* m_rest = nullptr;

private:
    friend class CSqlConn;

    int64_t PushVariable(CSqlVariable variable);
    CSqlVariable& VariableAt(int64_t index);
    int PrepareNext(CSqlConn& conn);
    int BindVariables();
    int StepAll();
    int FetchInto(CDataTable& table, bool continuing, int64_t maxBytes);
    int64_t RowBytes(int count) const;
    void LoadCell(CDataTable& table, int column, int kind);
    void HoldLevel(CSqlConn& conn);
    void ReleaseLevel();
    void GiveBackLevels();
    void ForgetConnection() { m_levelConn = nullptr; m_heldLevels = 0; }

    CSqlVariableArray m_variables;
    bool m_reused = false;
    bool m_resume = false;
    // The statement at hand stopped mid-result; the next run continues stepping it.
    bool m_fetchPaused = false;
    std::string m_sql;
    std::string m_errorText;
    uint32_t m_timeSlice = 0;
    int64_t m_rowCursor = 0;
    // Rows the result table had when the statement at hand began to fill it.
    int64_t m_rowsBefore = 0;
    int64_t m_firstColumn = 0;
    // Offset of the text not yet prepared; npos once the text is used up.
    size_t m_position = std::string::npos;
    std::string m_keptText;
    int64_t m_parameterIndex = 0;
    // Bytes of values fetched into the result table by this run of the text.
    int64_t m_resultBytes = 0;
    int32_t m_heldLevels = 0;
    CSqlConn* m_levelConn = nullptr;
};
