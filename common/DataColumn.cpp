/*
 * Implements what columns share whatever their value type: creation by type code, cell states,
 * growth steps, range checks and the outer layout of the stream. The row count is the size of
 * m_states, so a derived class has to resize its values and the states together. WriteTo and
 * ReadFrom handle the name and the row count, then leave the cells to the virtual WriteValues and
 * ReadValues.
 */
#include "DataColumn.h"

#include "DataColumnBlob.h"
#include "DataColumnDouble.h"
#include "DataColumnInt64.h"
#include "DataColumnString.h"
#include "DataColumnUInt.h"
#include "Serialize.h"

#include <stdexcept>

std::unique_ptr<CDataColumn> CDataColumn::Create(int type, std::string name, int64_t rowHint)
{
    // The pointer argument is null and never dereferenced; it only carries the column class into
    // the generic lambda.
    auto make = [&](auto* kind) -> std::unique_ptr<CDataColumn> {
        using Kind = std::remove_pointer_t<decltype(kind)>;
        if (rowHint < 0)
        {
            auto column = std::make_unique<Kind>();
            column->SetName(std::move(name));
            return column;
        }
        return std::make_unique<Kind>(std::move(name), rowHint);
    };
    switch (type)
    {
    case TypeString: return make(static_cast<CDataColumnString*>(nullptr));
    case TypeUInt: return make(static_cast<CDataColumnUInt*>(nullptr));
    case TypeInt64: return make(static_cast<CDataColumnInt64*>(nullptr));
    case TypeDouble: return make(static_cast<CDataColumnDouble*>(nullptr));
    case TypeBlob: return make(static_cast<CDataColumnBlob*>(nullptr));
    default: return nullptr;
    }
}

int64_t CDataColumn::GrowthStep(int64_t rowCount, int64_t previous)
{
    int64_t step = rowCount <= 256 ? 16 : rowCount <= 1024 ? 64 : rowCount <= 16384 ? 256 : rowCount <= 65536 ? 4096 : 16384;
    // The step never shrinks: 1000 rows ask for 64, but a previous step of 256 stays.
    return std::max(step, previous);
}

int64_t CDataColumn::NextGrowthStep(int64_t newCount)
{
    // A count that is a multiple of 1024 leaves the step alone: 2048 keeps the old one, 2049
    // raises it to at least 256.
    if (newCount % 1024 != 0) m_growBy = GrowthStep(newCount, m_growBy);
    return m_growBy;
}

void CDataColumn::Clear()
{
    m_name.clear();
    RemoveAll();
}

void CDataColumn::RaiseCellState(int64_t row, uint8_t state)
{
    uint8_t& cell = m_states.ElementAt(row);
    // States only go up here, so editing a cell in StateAdded does not turn it into StateModified.
    cell = std::max(cell, state);
}

void CDataColumn::AcceptChanges()
{
    std::fill(m_states.begin(), m_states.end(), StateUnchanged);
    // -1 stands for all rows.
    DropOriginals(-1);
}

void CDataColumn::CheckRow(int64_t row) const
{
    if (row < 0 || row >= GetRowCount()) throw std::invalid_argument("row out of range");
}

void CDataColumn::CheckRows(int64_t start, int64_t count) const
{
    // Subtracting avoids overflow in start + count. With 10 rows, start 8 and count 3 fail because
    // 8 > 7, while start 10 with count 0 passes.
    if (start < 0 || count < 0 || start > GetRowCount() - count) throw std::invalid_argument("rows out of range");
}

// The type and the growth step are not copied, so the caller must have matched the kinds already.
void CDataColumn::CopyBaseFrom(const CDataColumn& source)
{
    m_name = source.m_name;
    m_keepRemoved = source.m_keepRemoved;
    m_states.Copy(source.m_states);
}

void CDataColumn::ResizeStates(int64_t count, uint8_t state)
{
    int64_t first = m_states.GetSize();
    m_states.SetSize(count, m_growBy);
    // Growing from 3 to 5 fills cells 3 and 4; when shrinking, min gives the new end and nothing
    // is filled.
    std::fill(m_states.begin() + std::min(first, count), m_states.end(), state);
}

// A kind without the search still clears out, so rows from an earlier search are not taken for
// matches.
void CDataColumn::FindRowsInDouble(double, const CTableRowArray&, CTableRowArray& out, int64_t) const { out.RemoveAll(); }
void CDataColumn::FindRowsInInt64(int64_t, const CTableRowArray&, CTableRowArray& out, int64_t) const { out.RemoveAll(); }
void CDataColumn::FindRowsInInt(int, const CTableRowArray&, CTableRowArray& out, int64_t) const { out.RemoveAll(); }
void CDataColumn::FindRowsInString(std::string_view, const CTableRowArray&, CTableRowArray& out, int64_t) const { out.RemoveAll(); }
void CDataColumn::FindRowsDouble(double, CTableRowArray& out, int64_t) const { out.RemoveAll(); }
void CDataColumn::FindRowsInt64(int64_t, CTableRowArray& out, int64_t) const { out.RemoveAll(); }
void CDataColumn::FindRowsInt(int, CTableRowArray& out, int64_t) const { out.RemoveAll(); }
void CDataColumn::FindRowsString(std::string_view, CTableRowArray& out, int64_t) const { out.RemoveAll(); }
void CDataColumn::FindRowsInBlob(const CBlob&, const CTableRowArray&, CTableRowArray& out, int64_t) const { out.RemoveAll(); }
void CDataColumn::FindRowsBlob(const CBlob&, CTableRowArray& out, int64_t) const { out.RemoveAll(); }
void CDataColumn::SortRowsBy(CTableRowArray&, Comparator) const {}

namespace
{
// WriteTo and ReadFrom must agree on these ids.
constexpr uint32_t IdName = 1;
constexpr uint32_t IdData = 3;
} // namespace

int CDataColumn::WriteTo(CSerialize& stream) const
{
    stream.WriteStringRecord(IdName, m_name);
    stream.WriteHeader(IdData, CSerialize::KindData);
    // The count goes out as 32 bits and must precede the values, since ReadFrom passes it to
    // ReadValues.
    stream.WriteDWord(static_cast<uint32_t>(GetRowCount()));
    WriteValues(stream);
    return 0;
}

int CDataColumn::ReadFrom(CSerialize& stream)
{
    // Success needs a data record, and reading stops right after it, so the name has to come
    // first. A name already read stays even if the data then fails.
    RemoveAll();
    uint32_t id = 0;
    uint8_t kind = 0;
    while (stream.ReadHeader(id, kind))
    {
        if (id == IdName)
        {
            std::string_view name;
            if (!stream.ReadText(name)) break;
            m_name = name;
        }
        else if (id == IdData)
        {
            uint32_t count = 0;
            if (stream.ReadDWord(count) && ReadValues(stream, count)) return 0;
            break;
        }
        else
        {
            break; // the writer puts nothing else into a column body
        }
    }
    // Drops cells that a failed ReadValues may have filled; a stream that ends before the data
    // record also gets here.
    RemoveAll();
    return -1;
}
