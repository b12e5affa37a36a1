#include "DataTable.h"

#include "Serialize.h"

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
    if (cells > 10240)
        stream.SetGrowBy(81920);
    else if (cells > 1024)
        stream.SetGrowBy(8192);
    stream.WriteVersion();
    stream.WriteDWordRecord(IdRowCount, static_cast<uint32_t>(m_rowCount));
    stream.WriteDWordRecord(IdColumnCount, static_cast<uint32_t>(GetColumnCount()));
    for (const std::string& key : m_keys) stream.WriteStringRecord(IdKeyColumn, key);
    stream.WriteQWordRecord(IdLastInsertRowId, static_cast<uint64_t>(m_lastInsertRowId));
    stream.WriteDWordRecord(IdChangeCount, static_cast<uint32_t>(m_changeCount));
    for (const auto& column : m_columns)
    {
        stream.WriteHeader(IdColumn, CSerialize::KindNested);
        stream.WriteByte(static_cast<uint8_t>(column->GetType()));
        column->WriteTo(stream);
    }
    stream.WriteHeader(0, CSerialize::KindEnd);
    return 0;
}

int CDataTable::ReadFrom(CSerialize& stream)
{
    if (!stream.ReadVersion() || stream.GetVersion() > 1) return -1;
    // Read into a scratch table so that a refused stream leaves this one as it was.
    CDataTable read;
    read.m_rowCount = m_rowCount;
    read.m_keys = m_keys;
    read.m_lastInsertRowId = m_lastInsertRowId;
    read.m_changeCount = m_changeCount;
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
            break;
        case IdColumnCount:
            if (!stream.ReadDWord(value)) return -1;
            break;
        case IdKeyColumn:
            if (!stream.ReadText(text)) return -1;
            read.m_keys.Add(text);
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
    if (!ended) return -1;
    // Rows that no column holds cost the sender no bytes, so their count would go unchecked.
    if (read.m_rowCount > m_rowCount && m_columns.empty() && read.m_columns.empty()) return -1;
    for (const auto* columns : {&m_columns, &read.m_columns})
        for (const auto& column : *columns)
            if (column->GetRowCount() != read.m_rowCount) return -1;
    m_rowCount = read.m_rowCount;
    m_keys = read.m_keys;
    m_lastInsertRowId = read.m_lastInsertRowId;
    m_changeCount = read.m_changeCount;
    for (auto& column : read.m_columns) m_columns.push_back(std::move(column));
    return 0;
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
    return bstr.IsNull() ? 0 : FromBuffer(bstr.GetBytes());
}

int CDataTable::ToVariant(std::vector<std::string>& variant) const
{
    variant.assign(1, std::string());
    return ToBuffer(variant[0]);
}

int CDataTable::FromVariant(const std::vector<std::string>& variant)
{
    return variant.empty() ? -1 : FromBuffer(variant[0]);
}
