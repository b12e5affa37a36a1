/*
 * Implements typed cell storage with change tracking, an optional value index and searches,
 * leaving conversions and comparisons to the Cell traits. A tracked write goes through SetValue,
 * which keeps the original of a key cell, updates the index and the value through ChangeCell, and
 * then raises the state; LoadValue skips the tracking. Values, states, index and remembered
 * originals are all addressed by row number, so whatever adds or removes rows has to adjust them
 * together. Searches ask the index when there is one and otherwise scan the values.
 */
#pragma once
// The cell logic shared by the column kinds, over the kind's cell traits (DataColumnCells.h).
#include "DataColumn.h"
#include "DataColumnCells.h"
#include "QuickSortRows.h"
#include "Serialize.h"

#include <bit>
#include <cstring>
#include <map>

// Cell::Indexed decides at compile time whether the code that uses m_index exists at all, so a
// kind without an index pays nothing for it and its searches are plain scans.
template <class Cell>
class CDataColumnTyped : public CDataColumn
{
public:
    using Value = typename Cell::Value;

    void Assign(const CDataColumn& source) override;
    // A source of another cell kind fails the cast and leaves the default as it was.
    void CopyDefault(const CDataColumn& source) override
    {
        if (auto* other = dynamic_cast<const CDataColumnTyped*>(&source)) m_default = other->m_default;
    }

    std::string GetString(int64_t row) const override { return Cell::ToText(m_values.GetAt(row)); }
    // The text is converted first, so it is the converted value that is compared with the cell.
    // Text that converts to the value already there changes nothing.
    void SetString(std::string_view value, int64_t row) override { SetValue(Cell::FromText(value), row); }

    int64_t AddRows(int64_t n) override;
    int64_t AddEmptyRows(int64_t n) override;
    void RemoveAll() override;
    void RemoveRows(int64_t start, int64_t count) override;
    void CopyValues(const CDataColumn& source, int64_t sourceRow, int64_t destRow, int64_t count) override;
    CRemovedValues GetRemovedValues() const override;
    std::string GetOriginalString(int64_t row) const override { return Cell::ToText(OriginalValue(row)); }

    const typename Cell::Storage& GetValues() const { return m_values; }

protected:
    explicit CDataColumnTyped(std::string name = {}, int64_t rowHint = -1);

    // Stores the value and raises the state when it differs from the cell's.
    void SetValue(Value value, int64_t row);
    // Stores without touching the state.
    void LoadValue(Value value, int64_t row);
    void ChangeCell(int64_t row, Value value);
    // Remembers the value of an unchanged cell of a key column before it is changed.
    void KeepOriginal(int64_t row);
    const Value& OriginalValue(int64_t row) const;
    void DropOriginals(int64_t row) override;
    void RebuildIndex();

    void WriteValues(CSerialize& stream) const override;
    bool ReadValues(CSerialize& stream, int64_t count) override;

    // Matching rows of a value already converted to the column's type.
    void FindValue(const Value& key, CTableRowArray& out, int64_t max) const;
    void FindValueIn(const Value& key, const CTableRowArray& rows, CTableRowArray& out, int64_t max) const;

    // AddRows writes this into each new row. Changing it does not touch rows that exist already.
    Value m_default{};
    // Resized only together with the cell states, so that a row number means the same cell in
    // both.
    typename Cell::Storage m_values;
    // Created by the first RemoveRows that runs while removed values are kept; null before that.
    std::unique_ptr<typename Cell::Removed> m_removed;
    // Null means no index. Once set, every change of a value or row number must reach it, or
    // searches return wrong rows.
    std::unique_ptr<typename Cell::Index> m_index;
    std::map<int64_t, Value> m_originals; // by row, for modified cells of key columns
};

// The searches, Join and the sorts of the kinds that have them (all but blob).
template <class Cell>
class CDataColumnNumeric : public CDataColumnTyped<Cell>
{
public:
    // Readers convert the stored value on each call. The setters below convert to the cell's type
    // and then use SetValue, so they follow its rules for states and originals.
    int GetInt(int64_t row) const override { return Cell::ToInt(this->m_values.GetAt(row)); }
    int64_t GetInt64(int64_t row) const override { return Cell::ToInt64(this->m_values.GetAt(row)); }
    double GetDouble(int64_t row) const override { return Cell::ToDouble(this->m_values.GetAt(row)); }
    void SetInt(int value, int64_t row) override { this->SetValue(Cell::FromInt(value), row); }
    void SetInt64(int64_t value, int64_t row) override { this->SetValue(Cell::FromInt64(value), row); }
    void SetDouble(double value, int64_t row) override { this->SetValue(Cell::FromDouble(value), row); }

    // In all these searches the key is converted once to the column's own value type, and the
    // matching is done in that type, not in the type of the argument.
    void FindRowsInDouble(double key, const CTableRowArray& rows, CTableRowArray& out, int64_t max) const override
    {
        this->FindValueIn(Cell::FromDouble(key), rows, out, max);
    }
    void FindRowsInInt64(int64_t key, const CTableRowArray& rows, CTableRowArray& out, int64_t max) const override
    {
        this->FindValueIn(Cell::FromInt64(key), rows, out, max);
    }
    void FindRowsInInt(int key, const CTableRowArray& rows, CTableRowArray& out, int64_t max) const override
    {
        this->FindValueIn(Cell::FromInt(key), rows, out, max);
    }
    void FindRowsInString(std::string_view key, const CTableRowArray& rows, CTableRowArray& out, int64_t max) const override
    {
        this->FindValueIn(Cell::FromText(key), rows, out, max);
    }
    void FindRowsDouble(double key, CTableRowArray& out, int64_t max) const override
    {
        this->FindValue(Cell::FromDouble(key), out, max);
    }
    void FindRowsInt64(int64_t key, CTableRowArray& out, int64_t max) const override
    {
        this->FindValue(Cell::FromInt64(key), out, max);
    }
    void FindRowsInt(int key, CTableRowArray& out, int64_t max) const override
    {
        this->FindValue(Cell::FromInt(key), out, max);
    }
    void FindRowsString(std::string_view key, CTableRowArray& out, int64_t max) const override
    {
        this->FindValue(Cell::FromText(key), out, max);
    }

    std::string Join(char separator) const override;
    void SortRowsBy(CTableRowArray& rows, CDataColumn::Comparator compare) const override;
    void SortRows(CTableRowArray& rows, int ascending) const override;

protected:
    using CDataColumnTyped<Cell>::CDataColumnTyped;
};

// A hint of 0 still sets the growth step; only a negative one, the default, reaches the second
// branch. There text and unsigned columns keep the step the base class gave them.
template <class Cell>
CDataColumnTyped<Cell>::CDataColumnTyped(std::string name, int64_t rowHint) : CDataColumn(Cell::Code, std::move(name))
{
    if (rowHint >= 0)
        m_growBy = GrowthStep(rowHint, 1);
    else if constexpr (Cell::Code != TypeString && Cell::Code != TypeUInt)
        m_growBy = 0; // the storage's automatic step
}

// Does nothing for a source of another kind, or for the column itself, which Clear would otherwise
// empty before it was read. The removed values are copied into a new list because each column owns
// its own.
template <class Cell>
void CDataColumnTyped<Cell>::Assign(const CDataColumn& source)
{
    auto* other = dynamic_cast<const CDataColumnTyped*>(&source);
    if (!other || other == this) return;
    Clear();
    CopyBaseFrom(source);
    m_default = other->m_default;
    m_values.Copy(other->m_values);
    m_removed = other->m_removed ? std::make_unique<typename Cell::Removed>(*other->m_removed) : nullptr;
    // The index is not copied but built anew from the values, so this has to come after the rows
    // and values are in place.
    m_index.reset();
    if (other->m_index) RebuildIndex();
    m_originals = other->m_originals;
}

// An equal value returns early, so it neither marks the cell nor stores an original. KeepOriginal
// must run first: it needs the old value and a state that is still unchanged. If a key cell goes
// from A to B to C, the first call remembers A, and the second finds the cell modified and leaves
// A in place.
template <class Cell>
void CDataColumnTyped<Cell>::SetValue(Value value, int64_t row)
{
    if (Cell::Same(m_values.GetAt(row), value)) return;
    KeepOriginal(row);
    ChangeCell(row, std::move(value));
    RaiseCellState(row, StateModified);
}

// The index still follows the new value, but no state is raised and no original is kept, so the
// loaded value counts as the cell's starting point.
template <class Cell>
void CDataColumnTyped<Cell>::LoadValue(Value value, int64_t row)
{
    CheckRow(row);
    ChangeCell(row, std::move(value));
}

template <class Cell>
void CDataColumnTyped<Cell>::ChangeCell(int64_t row, Value value)
{
    // The index needs the old value to find the row's present entry, and the store below both
    // overwrites that and moves the new value away, so the index goes first.
    if constexpr (Cell::Indexed)
        if (m_index) m_index->ChangeValue(row, m_values.GetAt(row), value);
    m_values.SetAt(row, std::move(value));
}

// Only key columns keep originals, and only for unchanged cells. An added cell has no earlier
// value to remember, and a modified one has already been through here if keeping was on.
template <class Cell>
void CDataColumnTyped<Cell>::KeepOriginal(int64_t row)
{
    if (GetKeepRemoved() && GetCellState(row) == StateUnchanged) m_originals[row] = m_values.GetAt(row);
}

// Falls back to the current value when the cell is not modified, or was modified while originals
// were not kept. The reference points into the column, so do not hold it across a change.
template <class Cell>
const typename Cell::Value& CDataColumnTyped<Cell>::OriginalValue(int64_t row) const
{
    if (GetCellState(row) == StateModified)
        if (auto found = m_originals.find(row); found != m_originals.end()) return found->second;
    return m_values.GetAt(row);
}

// A negative row drops the originals of all rows.
template <class Cell>
void CDataColumnTyped<Cell>::DropOriginals(int64_t row)
{
    if (row < 0)
        m_originals.clear();
    else
        m_originals.erase(row);
}

// Replaces any existing index with one built from the current values. The row count serves as its
// size hint. For kinds without an index this compiles to nothing.
template <class Cell>
void CDataColumnTyped<Cell>::RebuildIndex()
{
    if constexpr (Cell::Indexed)
    {
        m_index = std::make_unique<typename Cell::Index>(GetRowCount());
        m_index->Build(m_values);
    }
}

// Returns the new row count, not the first new row: 5 rows plus 3 gives 8. A count of zero or less
// changes nothing. The new cells hold the default, are marked added, and are entered in the index
// under the default.
template <class Cell>
int64_t CDataColumnTyped<Cell>::AddRows(int64_t n)
{
    if (n <= 0) return GetRowCount();
    int64_t first = GetRowCount();
    int64_t step = NextGrowthStep(first + n);
    m_values.SetSize(first + n, step);
    ResizeStates(first + n, StateAdded);
    for (int64_t row = first; row < first + n; ++row)
    {
        m_values.SetAt(row, m_default);
        if constexpr (Cell::Indexed)
            if (m_index) m_index->Add(m_default, row);
    }
    return first + n;
}

// Unlike AddRows, this does not write the default and marks the cells unchanged, so the rows do
// not count as changes. An existing index lists them under the value-initialized key until real
// values are stored.
template <class Cell>
int64_t CDataColumnTyped<Cell>::AddEmptyRows(int64_t n)
{
    if (n <= 0) return GetRowCount();
    int64_t first = GetRowCount();
    int64_t step = NextGrowthStep(first + n);
    m_values.SetSize(first + n, step);
    ResizeStates(first + n, StateUnchanged);
    if constexpr (Cell::Indexed)
        if (m_index)
            for (int64_t row = first; row < first + n; ++row) m_index->Add(Value{}, row);
    return first + n;
}

// Records no removed values, even in a key column, and leaves those recorded earlier. The index
// object stays, emptied, so the column remains indexed for new rows.
template <class Cell>
void CDataColumnTyped<Cell>::RemoveAll()
{
    m_values.RemoveAll();
    ResizeStates(0, StateUnchanged);
    m_originals.clear();
    if constexpr (Cell::Indexed)
        if (m_index) m_index->RemoveAll();
}

// Everything that looks at the doomed rows comes first: recording needs their states and
// originals, and the index needs their values. Values and states are cut only at the end.
template <class Cell>
void CDataColumnTyped<Cell>::RemoveRows(int64_t start, int64_t count)
{
    CheckRows(start, count);
    if (GetKeepRemoved())
    {
        if (!m_removed) m_removed = std::make_unique<typename Cell::Removed>();
        // A row that was added since the last accepted state is skipped. For the others the
        // original value is recorded, so a key changed from 7 to 9 and then removed is reported as
        // 7.
        for (int64_t row = start; row < start + count; ++row)
            if (GetCellState(row) != StateAdded)
                m_removed->Add(typename Cell::Removed::value_type(OriginalValue(row)));
    }
    // Remembered originals follow their rows down.
    std::map<int64_t, Value> kept;
    // With start 2 and count 2, the original of row 1 stays at 1, those of rows 2 and 3 are
    // dropped, and that of row 5 moves to 3.
    for (auto& [row, value] : m_originals)
        if (row < start || row >= start + count) kept.emplace(row < start ? row : row - count, std::move(value));
    m_originals.swap(kept);
    // The index is given the values while the removed rows are still among them, so this cannot
    // move below RemoveAt.
    if constexpr (Cell::Indexed)
        if (m_index && count > 0) m_index->RemoveRows(m_values, start, count);
    m_values.RemoveAt(start, count);
    RemoveStates(start, count);
}

// A source of another kind or a range outside either column is ignored without an error. The
// limits are tested by subtraction so that a large row number cannot overflow: with 10 rows and a
// count of 4, the last accepted start is 6.
template <class Cell>
void CDataColumnTyped<Cell>::CopyValues(const CDataColumn& source, int64_t sourceRow, int64_t destRow, int64_t count)
{
    auto* other = dynamic_cast<const CDataColumnTyped*>(&source);
    if (!other || count <= 0 || sourceRow < 0 || destRow < 0 || sourceRow > other->GetRowCount() - count ||
        destRow > GetRowCount() - count)
        return;
    // Copying within the column reads the source cells before any is overwritten.
    typename Cell::Storage copy;
    const typename Cell::Storage* from = &other->m_values;
    if (other == this)
    {
        copy.Copy(m_values);
        from = &copy;
    }
    // Many changes at once re-index in one pass rather than one list search per cell.
    bool reindex = false;
    // The rebuild starts at 65 cells; up to 64 are re-indexed one at a time.
    if constexpr (Cell::Indexed) reindex = m_index && count > 64;
    for (int64_t i = 0; i < count; ++i)
    {
        const Value& value = from->GetAt(sourceRow + i);
        // Equal cells are passed over, so they keep their state, as in SetValue.
        if (Cell::Same(m_values.GetAt(destRow + i), value)) continue;
        KeepOriginal(destRow + i);
        // Storing directly leaves the index out of date until the rebuild after the loop, so
        // nothing in between may search it.
        if (reindex)
            m_values.SetAt(destRow + i, value);
        else
            ChangeCell(destRow + i, value);
        RaiseCellState(destRow + i, StateModified);
    }
    if (reindex) RebuildIndex();
}

// Null when no list exists. A list that exists may still be empty, if only added rows were
// removed.
template <class Cell>
CRemovedValues CDataColumnTyped<Cell>::GetRemovedValues() const
{
    if (!m_removed) return nullptr;
    return static_cast<const typename Cell::Removed*>(m_removed.get());
}

// Fixed-width values go out as one block on little-endian machines and one by one through the
// stream's integer writers elsewhere. Three 4-byte values make 12 bytes. No row count is written
// with them, so ReadValues has to be told it.
template <class Cell>
void CDataColumnTyped<Cell>::WriteValues(CSerialize& stream) const
{
    if constexpr (requires { Cell::Width; })
    {
        // The block write takes Cell::Width bytes per value straight from memory, which works only
        // if that is exactly the size of a stored value.
        static_assert(sizeof(Value) == Cell::Width);
        if constexpr (std::endian::native == std::endian::little)
        {
            stream.WriteBytes({reinterpret_cast<const char*>(m_values.GetData()), size_t(m_values.GetSize()) * Cell::Width});
        }
        else
        {
            for (Value v : m_values)
                if constexpr (Cell::Width == 4)
                    stream.WriteDWord(std::bit_cast<uint32_t>(v));
                else
                    stream.WriteQWord(std::bit_cast<uint64_t>(v));
        }
    }
    else
    {
        Cell::Write(stream, m_values);
    }
}

// Expects an empty column, since the data is read in from row 0. The cast turns a negative count
// into a huge one, so the size test refuses it too. With 10 bytes left and at least 4 per value, 2
// rows pass and 3 are refused.
template <class Cell>
bool CDataColumnTyped<Cell>::ReadValues(CSerialize& stream, int64_t count)
{
    // A count the data cannot hold, at the least bytes a value of this kind takes, is refused
    // before anything is allocated for it: what a row costs in memory is then paid for by the stream.
    if (static_cast<uint64_t>(count) > stream.Remaining() / Cell::LeastBytes) return false;
    // Rows are added as unchanged, because data read back is not an edit.
    AddEmptyRows(count);
    bool read = true;
    if constexpr (requires { Cell::Width; })
    {
        if constexpr (std::endian::native == std::endian::little)
        {
            read = stream.ReadBytes(m_values.GetData(), size_t(count) * Cell::Width);
        }
        else
        {
            for (Value& v : m_values)
            {
                std::conditional_t<Cell::Width == 4, uint32_t, uint64_t> bits;
                if constexpr (Cell::Width == 4)
                    read = read && stream.ReadDWord(bits);
                else
                    read = read && stream.ReadQWord(bits);
                v = std::bit_cast<Value>(bits);
            }
        }
    }
    else
    {
        read = Cell::Read(stream, m_values);
    }
    // AddEmptyRows listed the new rows under the empty value, so the index has to be built again
    // from what was read.
    if constexpr (Cell::Indexed)
        if (read && m_index) RebuildIndex();
    return read;
}

// Replaces out with the matching rows. In a scan the rows come in ascending order, and a max of
// zero or less means no limit. With an index the whole list for the key is copied and max is not
// consulted, so callers must accept more rows than they asked for.
template <class Cell>
void CDataColumnTyped<Cell>::FindValue(const Value& key, CTableRowArray& out, int64_t max) const
{
    CTableRowArray found;
    if constexpr (Cell::Indexed)
    {
        if (m_index)
        {
            if (const CTableRowArray* rows = m_index->Lookup(key)) found.Copy(*rows);
            out = std::move(found);
            return;
        }
    }
    for (int64_t row = 0; row < m_values.GetSize(); ++row)
    {
        if (!Cell::Matches(m_values.GetAt(row), key)) continue;
        found.Add(static_cast<uint64_t>(row));
        if (max > 0 && found.GetSize() >= max) break;
    }
    out = std::move(found);
}

// Keeps the candidates that match, in the order given, and replaces out with them. Here a max of 0
// acts like 1, and only a negative one means no limit, which differs from FindValue.
template <class Cell>
void CDataColumnTyped<Cell>::FindValueIn(const Value& key, const CTableRowArray& rows, CTableRowArray& out, int64_t max) const
{
    CTableRowArray found; // out may be the candidate list itself
    const CTableRowArray* indexed = nullptr;
    // Kept apart from the pointer because a null list has two meanings: no index, so cells are
    // compared, or an index without this value, so nothing matches.
    bool useIndex = false;
    if constexpr (Cell::Indexed)
    {
        useIndex = m_index != nullptr;
        if (useIndex) indexed = m_index->Lookup(key);
    }
    for (uint64_t candidate : rows)
    {
        auto row = static_cast<int64_t>(candidate);
        // Checked for every candidate, even when the index could answer without reading the cell.
        CheckRow(row);
        bool match = useIndex ? indexed && indexed->Find(candidate) >= 0 : Cell::Matches(m_values.GetAt(row), key);
        if (!match) continue;
        found.Add(candidate);
        if (max >= 0 && found.GetSize() >= std::max<int64_t>(max, 1)) break;
    }
    out = std::move(found);
}

template <class Cell>
std::string CDataColumnNumeric<Cell>::Join(char separator) const
{
    std::string text;
    for (int64_t row = 0; row < this->m_values.GetSize(); ++row)
    {
        // The separator goes before each item except the first, so three rows get two separators
        // and an empty column gives an empty string.
        if (row) text += separator;
        text += Cell::JoinItem(this->m_values.GetAt(row));
    }
    return text;
}

// Reorders the row numbers in the list, not the cells. The sorted range is as long as the column,
// so the list must hold at least one entry for each of its rows.
template <class Cell>
void CDataColumnNumeric<Cell>::SortRowsBy(CTableRowArray& rows, CDataColumn::Comparator compare) const
{
    QuickSortRows(rows, 0, this->GetRowCount() - 1,
                  [&](uint64_t a, uint64_t b) { return compare(*this, a, b); });
}

template <class Cell>
void CDataColumnNumeric<Cell>::SortRows(CTableRowArray& rows, int ascending) const
{
    const auto& values = this->m_values;
    QuickSortRows(rows, 0, this->GetRowCount() - 1, [&](uint64_t a, uint64_t b) {
        // Any value other than 1 sorts descending, simply by comparing the pair the other way
        // round.
        if (ascending != 1) std::swap(a, b);
        return Cell::Compare(values.GetAt(int64_t(a)), values.GetAt(int64_t(b)));
    });
}
