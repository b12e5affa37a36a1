/*
 * Turns a table into a stream of tagged records and back, and wraps that stream as a string, a
 * blob or a one-element string list. The wrappers all go through ToBuffer and FromBuffer, which
 * use WriteTo and ReadFrom. Reading has two stages: ReadPending parses and checks everything into
 * a separate table, then AcceptPending merges it, so a refused stream leaves the table ReadFrom
 * was called on unchanged. A merge replaces the scalars, adds new keys and appends columns;
 * FromBuffer clears first, so there the stream replaces the content.
 */
#include "DataTable.h"

#include "Serialize.h"

#include <algorithm>
#include <optional>
#include <unordered_set>

namespace
{
// Record ids of the table stream.
constexpr uint32_t IdRowCount = 1;
constexpr uint32_t IdColumnCount = 2;
constexpr uint32_t IdKeyColumn = 3;
constexpr uint32_t IdColumn = 4;
constexpr uint32_t IdLastInsertRowId = 5;
constexpr uint32_t IdChangeCount = 6;
} // namespace

int CDataTable::WriteTo(CSerialize& stream) const
{
    int64_t cells = m_rowCount * GetColumnCount();
    // Bigger tables get a bigger growth step: 500 rows of 4 columns are 2000 cells and set 8192,
    // while 1024 cells or fewer keep the stream's default.
    if (cells > 10240)
        stream.SetGrowBy(81920);
    else if (cells > 1024)
        stream.SetGrowBy(8192);
    stream.WriteVersion();
    stream.WriteDWordRecord(IdRowCount, static_cast<uint32_t>(m_rowCount));
    // ReadPending reads this count and drops it; the column records themselves decide how many
    // columns there are.
    stream.WriteDWordRecord(IdColumnCount, static_cast<uint32_t>(GetColumnCount()));
    for (const std::string& key : m_keys) stream.WriteStringRecord(IdKeyColumn, key);
    stream.WriteQWordRecord(IdLastInsertRowId, static_cast<uint64_t>(m_lastInsertRowId));
    stream.WriteDWordRecord(IdChangeCount, static_cast<uint32_t>(m_changeCount));
    for (const auto& column : m_columns)
    {
        stream.WriteHeader(IdColumn, CSerialize::KindNested);
        // The type precedes the column's data because the reader must create the column object
        // before it can read into it.
        stream.WriteByte(static_cast<uint8_t>(column->GetType()));
        column->WriteTo(stream);
    }
    stream.WriteHeader(0, CSerialize::KindEnd);
    return 0;
}

int CDataTable::ReadFrom(CSerialize& stream)
{
    CDataTable read;
    if (ReadPending(stream, read) != 0) return -1;
    AcceptPending(read);
    return 0;
}

int CDataTable::ReadPending(CSerialize& stream, CDataTable& read) const
{
    if (!stream.ReadVersion() || stream.GetVersion() > 1) return -1;
    read.m_rowCount = m_rowCount;
    read.m_keys = m_keys;
    read.m_lastInsertRowId = m_lastInsertRowId;
    read.m_changeCount = m_changeCount;
    // Key names found by hash: views into this table's keys and the stream's bytes, which stay put.
    std::unordered_set<std::string_view> keys(m_keys.begin(), m_keys.end());
    // The bytes after the row count, against which rows that no column holds are charged.
    std::optional<size_t> rowsPaid;
    bool ended = false;
    while (!ended && stream.Remaining() > 0)
    {
        uint32_t id = 0, value = 0;
        uint8_t kind = 0, type = 0;
        uint64_t wide = 0;
        std::string_view text;
        if (!stream.ReadHeader(id, kind)) return -1;
        if (kind == CSerialize::KindEnd)
        {
            ended = true;
            continue;
        }
        // The id decides what follows, whatever the kind; unknown ids carry nothing.
        switch (id)
        {
        case IdRowCount:
            if (!stream.ReadDWord(value) || static_cast<int32_t>(value) < 0) return -1;
            read.m_rowCount = static_cast<int32_t>(value);
            // Measured right after the count, so that only later bytes pay: 1000 new rows without
            // a column, followed by 5 bytes, are refused below.
            rowsPaid = stream.Remaining();
            break;
        case IdColumnCount:
            if (!stream.ReadDWord(value)) return -1;
            break;
        case IdKeyColumn:
            if (!stream.ReadText(text)) return -1;
            // A key that the table has or the stream repeats is skipped: key A with stream keys A,
            // B, B ends as A, B.
            if (keys.insert(text).second) read.m_keys.emplace_back(text);
            break;
        case IdColumn:
            if (!stream.ReadByte(type)) return -1;
            if (auto column = CDataColumn::Create(type))
            {
                if (column->ReadFrom(stream) != 0) return -1;
                read.m_columns.push_back(std::move(column));
            }
            break;
        case IdLastInsertRowId:
            if (!stream.ReadQWord(wide)) return -1;
            read.m_lastInsertRowId = static_cast<int64_t>(wide);
            break;
        case IdChangeCount:
            if (!stream.ReadDWord(value)) return -1;
            read.m_changeCount = static_cast<int32_t>(value);
            break;
        default: break;
        }
    }
    // Running out of bytes before the end record means a cut-off stream; bytes after that record
    // stay unread.
    if (!ended) return -1;
    // Rows that no column holds cost the sender no bytes: each is charged one of the bytes after
    // the count, so that they cannot cost memory (once a column is added) the stream did not pay for.
    if (m_columns.empty() && read.m_columns.empty() && read.m_rowCount > m_rowCount &&
        static_cast<uint64_t>(read.m_rowCount) > rowsPaid.value_or(0))
        return -1;
    auto fit = [&](const std::vector<std::unique_ptr<CDataColumn>>& columns) {
        return std::all_of(columns.begin(), columns.end(),
                           [&](const auto& column) { return column->GetRowCount() == read.m_rowCount; });
    };
    // Old and new columns alike must have the final row count: a table with 3-row columns takes no
    // stream that says 4.
    return fit(m_columns) && fit(read.m_columns) ? 0 : -1;
}

void CDataTable::AcceptPending(CDataTable& read)
{
    m_rowCount = read.m_rowCount;
    // The pending table started with a copy of this table's keys, so replacing them loses none.
    m_keys = std::move(read.m_keys);
    m_lastInsertRowId = read.m_lastInsertRowId;
    m_changeCount = read.m_changeCount;
    for (auto& column : read.m_columns) m_columns.push_back(std::move(column));
    // The moved-from entries are null pointers, which must not stay behind as columns.
    read.m_columns.clear();
}

int CDataTable::ToBuffer(std::string& buffer) const
{
    CSerialize stream;
    WriteTo(stream);
    buffer = stream.Detach();
    return 0;
}

int CDataTable::FromBuffer(std::string_view bytes)
{
    Clear();
    CSerialize stream(bytes);
    return ReadFrom(stream);
}

int CDataTable::ToBSTR(CBlob& bstr) const
{
    std::string buffer;
    ToBuffer(buffer);
    bstr = CBlob(buffer);
    return 0;
}

int CDataTable::FromBSTR(const CBlob& bstr)
{
    // A null blob counts as success and leaves the table as it was, without the Clear in
    // FromBuffer.
    return bstr.IsNull() ? 0 : FromBuffer(bstr.GetBytes());
}

int CDataTable::ToVariant(std::vector<std::string>& variant) const
{
    variant.assign(1, std::string());
    return ToBuffer(variant[0]);
}

int CDataTable::FromVariant(const std::vector<std::string>& variant)
{
    // Only the first string is read; an empty list fails before anything is cleared.
    return variant.empty() ? -1 : FromBuffer(variant[0]);
}
