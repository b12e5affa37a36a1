#pragma once
// One typed column of a CDataTable: its values, a change state per cell, the default of new rows,
// optionally the values of removed rows and a value index. The base answers every cell operation
// neutrally ("", 0, 0.0, null blob, nothing stored); each kind overrides what it supports.
#include "Blob.h"
#include "BlobArray.h"
#include "DoubleArray.h"
#include "Int64Array.h"
#include "TableRowArray.h"

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <variant>

class CSerialize;

using CStringArray = CTypedArray<std::string>;

// The values a key column kept of its removed rows, typed like the column: texts, UInt values
// (zero-extended, as a row list), 64-bit values, doubles or blobs; nullptr before the first one.
using CRemovedValues = std::variant<std::nullptr_t, const CStringArray*, const CTableRowArray*,
                                    const CInt64Array*, const CDoubleArray*, const CBlobArray*>;

class CDataColumn
{
public:
    // Type codes, also written into the table stream.
    static constexpr int TypeString = 1;
    static constexpr int TypeUInt = 2;
    static constexpr int TypeInt64 = 3;
    static constexpr int TypeDouble = 6;
    static constexpr int TypeBlob = 7;

    // Cell states.
    static constexpr uint8_t StateUnchanged = 0;
    static constexpr uint8_t StateModified = 1;
    static constexpr uint8_t StateAdded = 2;

    using Comparator = int (*)(const CDataColumn& column, uint64_t a, uint64_t b);

    virtual ~CDataColumn() = default;
    CDataColumn(const CDataColumn&) = delete;
    CDataColumn& operator=(const CDataColumn&) = delete;

    // A column of the kind, or nullptr for a code that is not a column type. A row hint >= 0
    // sizes the growth step for that many rows; without one the column starts with its smallest step.
    static std::unique_ptr<CDataColumn> Create(int type, std::string name = {}, int64_t rowHint = -1);
    // The storage growth step for a column expected to hold rowCount rows; never below previous.
    static int64_t GrowthStep(int64_t rowCount, int64_t previous);

    const std::string& GetName() const { return m_name; }
    void SetName(std::string name) { m_name = std::move(name); }
    int GetType() const { return m_type; }
    bool IsString() const { return m_type == TypeString; }
    int64_t GetRowCount() const { return m_states.GetSize(); }
    bool GetKeepRemoved() const { return m_keepRemoved; }
    void SetKeepRemoved(bool keep) { m_keepRemoved = keep; }

    // Empties the name and the cells.
    void Clear();

    // Row numbers outside 0..count-1 raise std::invalid_argument.
    uint8_t GetCellState(int64_t row) const { return m_states.GetAt(row); }
    void RaiseCellState(int64_t row, uint8_t state);
    void ClearCellState(int64_t row)
    {
        m_states.SetAt(row, StateUnchanged);
        DropOriginals(row);
    }
    void AcceptChanges();

    // Takes over a column of the same kind whole: name, flags, cells, states, default, removed
    // values, and an index when the source has one. A source of another kind is ignored.
    virtual void Assign(const CDataColumn& source) = 0;
    // Takes over the default of new rows from a column of the same kind.
    virtual void CopyDefault(const CDataColumn& source) = 0;

    virtual std::string GetString(int64_t row) const { return CheckRow(row), std::string(); }
    virtual int GetInt(int64_t row) const { return CheckRow(row), 0; }
    virtual int64_t GetInt64(int64_t row) const { return CheckRow(row), 0; }
    virtual double GetDouble(int64_t row) const { return CheckRow(row), 0.0; }
    virtual CBlob GetBlob(int64_t row) const { return CheckRow(row), CBlob(); }
    // The text form of the value the cell held before its first change since the last accept. A
    // column that keeps removed values remembers it, so that a saved row whose key changed is
    // still found by the key the database holds; other columns answer the current value.
    virtual std::string GetOriginalString(int64_t row) const { return GetString(row); }

    // Change-marking setters: a cell whose value changes is raised to state 1.
    virtual void SetString(std::string_view value, int64_t row) { (void)value, CheckRow(row); }
    virtual void SetInt(int value, int64_t row) { (void)value, CheckRow(row); }
    virtual void SetInt64(int64_t value, int64_t row) { (void)value, CheckRow(row); }
    virtual void SetDouble(double value, int64_t row) { (void)value, CheckRow(row); }
    virtual void SetBlob(const CBlob& value, int64_t row) { (void)value, CheckRow(row); }

    // Load setters for the query fetch: store without touching the state.
    virtual void LoadString(std::string_view value, int64_t row) { (void)value, CheckRow(row); }
    virtual void LoadUInt(uint32_t value, int64_t row) { (void)value, CheckRow(row); }
    virtual void LoadDouble(double value, int64_t row) { (void)value, CheckRow(row); }
    virtual void LoadInt64(int64_t value, int64_t row) { (void)value, CheckRow(row); }
    virtual void LoadBlob(const CBlob& value, int64_t row) { (void)value, CheckRow(row); }

    virtual void SetDefaultString(std::string_view) {}
    virtual void SetDefaultInt(int) {}
    virtual void SetDefaultInt64(int64_t) {}
    virtual void SetDefaultDouble(double) {}

    // Appends n cells holding the default, in state 2; returns the new row count.
    virtual int64_t AddRows(int64_t n) = 0;
    // Appends n cells holding "", 0, 0.0 or a null blob, in state 0; returns the new row count.
    virtual int64_t AddEmptyRows(int64_t n) = 0;
    virtual void RemoveAll() = 0;
    // Removes count rows from start; a column that keeps removed values records those not in state 2.
    virtual void RemoveRows(int64_t start, int64_t count) = 0;

    // Searches: out is replaced by the matching rows, at most max of them when max > 0 (an
    // indexed exact search returns all). The "In" forms look at the listed rows only, in list
    // order, and stop after the first match when max is 0.
    virtual void FindRowsInDouble(double key, const CTableRowArray& rows, CTableRowArray& out, int64_t max) const;
    virtual void FindRowsInInt64(int64_t key, const CTableRowArray& rows, CTableRowArray& out, int64_t max) const;
    virtual void FindRowsInInt(int key, const CTableRowArray& rows, CTableRowArray& out, int64_t max) const;
    virtual void FindRowsInString(std::string_view key, const CTableRowArray& rows, CTableRowArray& out, int64_t max) const;
    virtual void FindRowsDouble(double key, CTableRowArray& out, int64_t max) const;
    virtual void FindRowsInt64(int64_t key, CTableRowArray& out, int64_t max) const;
    virtual void FindRowsInt(int key, CTableRowArray& out, int64_t max) const;
    virtual void FindRowsString(std::string_view key, CTableRowArray& out, int64_t max) const;
    virtual void FindRowsInBlob(const CBlob& key, const CTableRowArray& rows, CTableRowArray& out, int64_t max) const;
    virtual void FindRowsBlob(const CBlob& key, CTableRowArray& out, int64_t max) const;

    // Copies count cells of a source column of the same kind; changed cells are raised to state 1.
    // Another kind, count <= 0 or a range outside either column copies nothing.
    virtual void CopyValues(const CDataColumn& source, int64_t sourceRow, int64_t destRow, int64_t count) = 0;

    // The column body of the table stream. ReadFrom replaces the cells and returns -1 for a
    // body that is cut short or malformed (the column is then empty), else 0.
    int WriteTo(CSerialize& stream) const;
    int ReadFrom(CSerialize& stream);

    // Every cell as text, separated by the character.
    virtual std::string Join(char separator) const { return (void)separator, std::string(); }
    virtual CRemovedValues GetRemovedValues() const = 0;
    // Builds (or rebuilds) the value index of a text or 64-bit column.
    virtual void CreateIndex() {}
    virtual bool HasIndex() const { return false; }
    // Reorders entries 0..row count-1 of the row list; the list must be that long.
    virtual void SortRowsBy(CTableRowArray& rows, Comparator compare) const;
    virtual void SortRows(CTableRowArray& rows, int ascending) const { (void)rows, (void)ascending; }

protected:
    explicit CDataColumn(int type, std::string name = {}) : m_name(std::move(name)), m_type(type) {}

    void CheckRow(int64_t row) const;
    void CheckRows(int64_t start, int64_t count) const;
    void CopyBaseFrom(const CDataColumn& source);
    void ResizeStates(int64_t count, uint8_t state);
    void RemoveStates(int64_t start, int64_t count) { m_states.RemoveAt(start, count); }
    // The growth step for the new row count, as AddRows updates it.
    int64_t NextGrowthStep(int64_t newCount);

    // Forgets remembered original values: of one row, or of all rows for -1.
    virtual void DropOriginals(int64_t row) { (void)row; }

    virtual void WriteValues(CSerialize& stream) const = 0;
    virtual bool ReadValues(CSerialize& stream, int64_t count) = 0;

    CTypedArray<uint8_t> m_states;
    int64_t m_growBy = 1;

private:
    std::string m_name;
    int m_type;
    bool m_keepRemoved = false;
};
