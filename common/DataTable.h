#pragma once
// The in-memory result set and edit buffer: a row count and an ordered list of typed columns.
// Cells live in the columns; the table finds a column by position or by name (without regard to
// case, first match) and hands the operation to it. Unknown names are not errors: getters give
// "", 0, 0.0 or a null blob, setters do nothing. Positions and rows outside their ranges raise
// std::invalid_argument.
#include "Blob.h"
#include "DataColumn.h"
#include "SqlValue.h"
#include "StringArrayEx.h"
#include "TableRowArray.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CSerialize;
class CSqlVariableArray;

class CDataTable
{
public:
    // The growth hint is the number of rows the table is expected to hold.
    explicit CDataTable(int growthHint = 0);
    CDataTable(const CDataTable& other);
    CDataTable& operator=(const CDataTable& other);
    CDataTable(CDataTable&&) = default;
    CDataTable& operator=(CDataTable&&) = default;
    ~CDataTable();

    // Deletes every column and the key list; keeps the last insert row id and the change count.
    void Clear();
    // A whole copy: rows, columns with their states, defaults, removed values and indexes, keys.
    void Copy(const CDataTable& source);
    // Gives the destination this table's columns (names, types, defaults) and key list, no rows.
    void CopyStructureTo(CDataTable& destination) const;

    int64_t GetRowCount() const { return m_rowCount; }
    int64_t GetColumnCount() const { return static_cast<int64_t>(m_columns.size()); }
    int64_t GetLastInsertRowId() const { return m_lastInsertRowId; }
    void SetLastInsertRowId(int64_t id) { m_lastInsertRowId = id; }
    int GetChangeCount() const { return m_changeCount; }
    void SetChangeCount(int count) { m_changeCount = count; }

    // Columns.
    // Returns the new column's position, or -1 for a code other than 1, 2, 3, 6, 7.
    int64_t AddColumn(std::string_view name, int type);
    // "string"/"text" 1, "integer"/"int"/"int64" 3, "real"/"numeric" 6, "blob" 7, "int32" 2,
    // any other word 1; compared without regard to case.
    int64_t AddColumnOfType(std::string_view name, std::string_view typeWord);
    void RemoveColumn(std::string_view name);
    void RemoveColumnAt(int64_t position);
    CDataColumn* FindColumn(std::string_view name);
    const CDataColumn* FindColumn(std::string_view name) const;
    int64_t FindColumnIndex(std::string_view name) const;
    CDataColumn& GetColumnAt(int64_t position);
    const CDataColumn& GetColumnAt(int64_t position) const;
    std::string GetColumnName(int64_t position) const { return GetColumnAt(position).GetName(); }
    void SetColumnNameAt(int64_t position, std::string_view name);
    void SetColumnName(std::string_view name, std::string_view newName);
    int GetColumnTypeAt(int64_t position) const { return GetColumnAt(position).GetType(); }
    int GetColumnType(std::string_view name) const;
    bool IsStringColumnAt(int64_t position) const { return GetColumnAt(position).IsString(); }
    bool IsStringColumn(std::string_view name) const;

    // Defaults of new rows, each only for the column types named.
    void SetColumnDefaultStringAt(int64_t position, std::string_view value); // 1
    void SetColumnDefaultString(std::string_view name, std::string_view value); // 1
    void SetColumnDefaultIntAt(int64_t position, int value);                   // 2, 3
    void SetColumnDefaultInt64At(int64_t position, int64_t value);             // 2, 3
    void SetColumnDefaultDoubleAt(int64_t position, double value);             // 6
    void SetColumnDefaultInt(std::string_view name, int value);                // 2
    void SetColumnDefaultInt64(std::string_view name, int64_t value);          // 3
    void SetColumnDefaultDouble(std::string_view name, double value);          // 6

    void CreateIndex(std::string_view name);
    void CreateIndexAt(int64_t position) { GetColumnAt(position).CreateIndex(); }
    bool HasIndexAt(int64_t position) const { return GetColumnAt(position).HasIndex(); }
    std::string JoinColumn(std::string_view name, char separator) const;
    std::string JoinColumnAt(int64_t position, char separator) const { return GetColumnAt(position).Join(separator); }

    // Key columns: the names whose columns keep the values of removed rows.
    void AddKeyColumn(std::string_view name);
    void ClearKeyColumns();
    void GetKeyColumns(CStringArrayEx& keys) const { keys = m_keys; }
    int64_t GetKeyColumnCount() const { return static_cast<int64_t>(m_keys.size()); }
    std::string GetKeyColumnName(int64_t index) const;
    bool IsKeyColumnAt(int64_t position) const { return GetColumnAt(position).GetKeepRemoved(); }
    CRemovedValues GetDeletedKeysAt(int64_t index) const;
    CRemovedValues GetDeletedKeys(std::string_view name) const;

    // Rows and change states.
    // Appends n rows holding the defaults, in state 2; returns the first new row.
    int64_t AddRows(int64_t n);
    // Appends n rows without values, in state 0 (for the query fetch); returns the first new row.
    int64_t AddEmptyRows(int64_t n);
    void RemoveRows(int64_t start, int64_t count);
    // Sorts the list descending (it stays so) and removes its rows in that order.
    void RemoveRowList(CTableRowArray& rows);
    void RemoveAllRows();
    void AcceptChanges();
    uint8_t GetCellState(int64_t row, int64_t position) const { return GetColumnAt(position).GetCellState(row); }
    uint8_t GetCellStateByName(int64_t row, std::string_view name) const;
    // The largest state of the row's cells; -1 for a table without columns.
    int GetRowState(int64_t row) const;
    void SetRowState(int64_t row, uint8_t state);
    void ClearRowState(int64_t row);

    // Cells by position (row first) and by name. Setters mark changed cells; loaders do not.
    std::string GetStringAt(int64_t row, int64_t position) const { return GetColumnAt(position).GetString(row); }
    int GetIntAt(int64_t row, int64_t position) const { return GetColumnAt(position).GetInt(row); }
    int64_t GetInt64At(int64_t row, int64_t position) const { return GetColumnAt(position).GetInt64(row); }
    double GetDoubleAt(int64_t row, int64_t position) const { return GetColumnAt(position).GetDouble(row); }
    CBlob GetBlobAt(int64_t row, int64_t position) const { return GetColumnAt(position).GetBlob(row); }
    std::string GetString(int64_t row, std::string_view name) const;
    int GetInt(int64_t row, std::string_view name) const;
    int64_t GetInt64(int64_t row, std::string_view name) const;
    double GetDouble(int64_t row, std::string_view name) const;
    CBlob GetBlob(int64_t row, std::string_view name) const;

    void SetStringAt(int64_t row, int64_t position, std::string_view value) { GetColumnAt(position).SetString(value, row); }
    void SetIntAt(int64_t row, int64_t position, int value) { GetColumnAt(position).SetInt(value, row); }
    void SetInt64At(int64_t row, int64_t position, int64_t value) { GetColumnAt(position).SetInt64(value, row); }
    void SetDoubleAt(int64_t row, int64_t position, double value) { GetColumnAt(position).SetDouble(value, row); }
    void SetBlobAt(int64_t row, int64_t position, const CBlob& value) { GetColumnAt(position).SetBlob(value, row); }
    void SetString(int64_t row, std::string_view name, std::string_view value);
    void SetInt(int64_t row, std::string_view name, int value);
    void SetInt64(int64_t row, std::string_view name, int64_t value);
    void SetDouble(int64_t row, std::string_view name, double value);
    void SetBlob(int64_t row, std::string_view name, const CBlob& value);

    // A null text loads "".
    void LoadStringAt(int64_t row, int64_t position, const char* value) { LoadStringAt(row, position, std::string_view(value ? value : "")); }
    void LoadStringAt(int64_t row, int64_t position, std::string_view value) { GetColumnAt(position).LoadString(value, row); }
    void LoadUIntAt(int64_t row, int64_t position, uint32_t value) { GetColumnAt(position).LoadUInt(value, row); }
    void LoadInt64At(int64_t row, int64_t position, int64_t value) { GetColumnAt(position).LoadInt64(value, row); }
    void LoadDoubleAt(int64_t row, int64_t position, double value) { GetColumnAt(position).LoadDouble(value, row); }
    void LoadBlobAt(int64_t row, int64_t position, const CBlob& value) { GetColumnAt(position).LoadBlob(value, row); }

    // The cell as a typed value (text, 32-bit, 64-bit or double); empty for blobs and unknown names.
    CSqlValue GetValueAt(int64_t row, int64_t position) const;
    CSqlValue GetValue(int64_t row, std::string_view name) const;

    // Single-row finds: the first matching row (within the subset when one is given), or -1.
    int64_t FindRowString(std::string_view name, std::string_view value, const CTableRowArray* subset = nullptr) const;
    int64_t FindRowInt64(std::string_view name, int64_t value, const CTableRowArray* subset = nullptr) const;
    int64_t FindRowInt(std::string_view name, int value, const CTableRowArray* subset = nullptr) const;
    int64_t FindRowDouble(std::string_view name, double value, const CTableRowArray* subset = nullptr) const;
    int64_t FindRowStringAt(int64_t position, std::string_view value, const CTableRowArray* subset = nullptr) const;
    int64_t FindRowInt64At(int64_t position, int64_t value, const CTableRowArray* subset = nullptr) const;
    int64_t FindRowIntAt(int64_t position, int value, const CTableRowArray* subset = nullptr) const;
    int64_t FindRowDoubleAt(int64_t position, double value, const CTableRowArray* subset = nullptr) const;

    // Multi-row finds: the column replaces out with the matching rows (an unknown name leaves it).
    void FindRowsString(std::string_view name, std::string_view value, CTableRowArray& out, int64_t max) const;
    void FindRowsInt64(std::string_view name, int64_t value, CTableRowArray& out, int64_t max) const;
    void FindRowsInt(std::string_view name, int value, CTableRowArray& out, int64_t max) const;
    void FindRowsDouble(std::string_view name, double value, CTableRowArray& out, int64_t max) const;
    void FindRowsInString(std::string_view name, std::string_view value, const CTableRowArray& subset, CTableRowArray& out, int64_t max) const;
    void FindRowsInInt64(std::string_view name, int64_t value, const CTableRowArray& subset, CTableRowArray& out, int64_t max) const;
    void FindRowsInInt(std::string_view name, int value, const CTableRowArray& subset, CTableRowArray& out, int64_t max) const;
    void FindRowsInDouble(std::string_view name, double value, const CTableRowArray& subset, CTableRowArray& out, int64_t max) const;

    // Look-ups: the result column's cell in the first row whose key column equals the key;
    // "", 0 or 0.0 when none does.
    std::string LookupStringByString(std::string_view keyColumn, std::string_view key, std::string_view resultColumn) const;
    std::string LookupStringByInt64(std::string_view keyColumn, int64_t key, std::string_view resultColumn) const;
    std::string LookupStringByInt(std::string_view keyColumn, int key, std::string_view resultColumn) const;
    std::string LookupStringByDouble(std::string_view keyColumn, double key, std::string_view resultColumn) const;
    int64_t LookupInt64ByInt64(std::string_view keyColumn, int64_t key, std::string_view resultColumn) const;
    int64_t LookupInt64ByInt(std::string_view keyColumn, int key, std::string_view resultColumn) const;
    int64_t LookupInt64ByString(std::string_view keyColumn, std::string_view key, std::string_view resultColumn) const;
    int64_t LookupInt64ByDouble(std::string_view keyColumn, double key, std::string_view resultColumn) const;
    int LookupIntByInt64(std::string_view keyColumn, int64_t key, std::string_view resultColumn) const;
    int LookupIntByInt(std::string_view keyColumn, int key, std::string_view resultColumn) const;
    int LookupIntByString(std::string_view keyColumn, std::string_view key, std::string_view resultColumn) const;
    int LookupIntByDouble(std::string_view keyColumn, double key, std::string_view resultColumn) const;
    double LookupDoubleByDouble(std::string_view keyColumn, double key, std::string_view resultColumn) const;
    double LookupDoubleByInt64(std::string_view keyColumn, int64_t key, std::string_view resultColumn) const;
    double LookupDoubleByInt(std::string_view keyColumn, int key, std::string_view resultColumn) const;
    double LookupDoubleByString(std::string_view keyColumn, std::string_view key, std::string_view resultColumn) const;

    // Row copies between tables, column by same-named column; pairs of different types copy nothing.
    void CopyRows(const CDataTable& source, int64_t sourceRow, int64_t destRow, int64_t count);
    void AppendRows(const CDataTable& source, int64_t startRow, int64_t count);
    void AppendRowList(const CDataTable& source, const CTableRowArray& rows);

    // The table stream. ReadFrom adds the stream's keys, columns and counters to the table and
    // returns 0, or -1 (leaving the table as it was) for a newer format version or a stream that
    // is cut short, malformed or whose columns disagree with its row count (a table left without
    // columns gains no rows).
    // A read holds at most StreamMemoryPerByte bytes of memory per byte of the stream.
    static constexpr size_t StreamMemoryPerByte = 17;
    int WriteTo(CSerialize& stream) const;
    int ReadFrom(CSerialize& stream);
    int ToBuffer(std::string& buffer) const;
    // Clears the table, then reads it from the bytes (in place); the result is ReadFrom's.
    int FromBuffer(std::string_view bytes);
    // The stream as a byte string; a null blob leaves the table as it is.
    int ToBSTR(CBlob& bstr) const;
    int FromBSTR(const CBlob& bstr);
    // The stream as the single element of a string array; -1 for an array without elements.
    int ToVariant(std::vector<std::string>& variant) const;
    int FromVariant(const std::vector<std::string>& variant);

    // Condition searches. Each condition names a column and holds a typed value (text, 32-bit,
    // 64-bit or double); an empty list or a condition on a missing column raises
    // std::invalid_argument. Max -1 means no limit.
    int FindRowsAllIn(const CSqlVariableArray& conditions, const CTableRowArray* subset, CTableRowArray& out,
                      int64_t max) const;
    int FindRowsAll(const CSqlVariableArray& conditions, CTableRowArray& out, int64_t max) const;
    int FindRowsAny(const CSqlVariableArray& conditions, const CTableRowArray* subset, CTableRowArray& out,
                    int64_t max) const;
    // Mode 0: the search within the subset; mode 1: the subset joined with the matches, ascending.
    int FindRows(int mode, bool any, const CSqlVariableArray& conditions, const CTableRowArray* subset,
                 CTableRowArray& out, int64_t max) const;
    // The matching rows with the listed columns (all without a list); true, with the result
    // cleared, when a listed column does not exist.
    bool Select(const CSqlVariableArray& conditions, const std::vector<std::string>* columns, CDataTable& result) const;

    // Sorts. A cell whose value differs from the one held at its position before is marked
    // modified; no other cell is.
    using TableComparator = int (*)(const CDataTable& table, uint64_t a, uint64_t b);
    void Sort(TableComparator compare);
    void SortByColumn(std::string_view name, CDataColumn::Comparator compare);
    // Ascending when the flag is 1. A missing column leaves the table as it is.
    void SortByColumn(std::string_view name, int ascending);

    // One cell through the getter and change-marking setter of the destination column's type.
    void CopyCellAt(const CDataTable& source, int64_t sourceRow, int64_t sourcePosition, int64_t destRow,
                    int64_t destPosition);
    void CopyCell(const CDataTable& source, int64_t sourceRow, std::string_view sourceName, int64_t destRow,
                  std::string_view destName);
    // Turns (key, name, values...) rows into one row per key with a column per name and value
    // column, named "name" (plain) or "name.column"; the filter lists the value columns to take.
    void Pivot(CDataTable& destination, std::string_view keyColumn, std::string_view nameColumn, bool plainNames,
               const std::vector<std::string>* filter) const;
    void PivotQualified(CDataTable& destination, std::string_view keyColumn, std::string_view nameColumn,
                        const std::vector<std::string>* filter) const;

    // Comma-separated text. Text cells are written in double quotes with inner quotes doubled; a
    // one-character line end is removed from the cells. ToText ends with a NUL character.
    std::string FormatRow(int64_t row, std::string_view lineEnd, std::string_view separator) const;
    std::string ToText(std::string_view lineEnd, std::string_view separator) const;
    std::string ToCsv() const;
    // Reports nothing; a file that cannot be opened is not written.
    void SaveCsvFile(const std::string& path) const;
    // Adds text columns from the header line and one row per following line.
    int FromCsv(std::string_view text);
    int SetRowFromCsv(std::string_view line, int64_t row);

    // Shape from the rows of "PRAGMA table_info" (columns name, type, dflt_value, pk). An unknown
    // type word makes CreateFromSchema return SQLITE_ERROR with the table emptied.
    int CreateFromSchema(const CDataTable& schema);
    void ApplySchema(const CDataTable& schema);
    // Appends the DELETEs of removed rows, then the UPDATE or INSERT of each changed row. Rows are
    // addressed by the key values the database holds. SQLITE_ERROR, with nothing appended, when a
    // changed row cannot be addressed (no key, a key without its column) or a name cannot be
    // written safely.
    int BuildSaveSql(std::string_view tableName, bool insertKeys, std::vector<std::string>& statements) const;
    void BuildDeleteSql(std::string_view tableName, std::vector<std::string>& statements) const;
    int BuildRowSaveSql(int64_t row, std::string_view tableName, bool insertKeys,
                        std::vector<std::string>& statements) const;

private:
    void ApplyRowOrder(const CTableRowArray& order);
    bool IsKeyColumnName(std::string_view name) const;
    int64_t m_rowCount = 0;
    std::vector<std::unique_ptr<CDataColumn>> m_columns;
    CStringArrayEx m_keys;
    int64_t m_lastInsertRowId = -1;
    int m_changeCount = 0;
    int m_growthHint = 0;
};
