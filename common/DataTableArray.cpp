/*
 * Packs an array of tables into one stream and unpacks such a stream into tables already standing
 * in an array. Each table writes its own nested part, and the buffer and blob forms only wrap the
 * stream forms. Reading has two stages: parts are parsed into separate pending tables, and only
 * the end record triggers handing them over. The variant forms instead keep one independent stream
 * per table.
 */
#include "DataTableArray.h"

#include "DataTable.h"
#include "Serialize.h"

#include <stdexcept>

namespace {

constexpr uint32_t IdTableCount = 100;
constexpr uint32_t IdTable = 101;

}  // namespace

int CDataTableArray::WriteTo(CSerialize& stream) const
{
    // The count precedes the tables in the stream, so non-null entries are counted first: three
    // entries with one null give a count of 2 and two nested records.
    uint32_t count = 0;
    for (const CDataTable* table : *this) count += table ? 1 : 0;
    stream.WriteVersion();
    stream.WriteDWordRecord(IdTableCount, count);
    for (const CDataTable* table : *this)
    {
        if (!table) continue;
        stream.WriteHeader(IdTable, CSerialize::KindNested);
        table->WriteTo(stream);
    }
    stream.WriteHeader(0, CSerialize::KindEnd);
    return 0;
}

int CDataTableArray::ToBuffer(std::string& buffer) const
{
    CSerialize stream;
    WriteTo(stream);
    buffer = stream.Detach();
    return 0;
}

int CDataTableArray::ToBSTR(CBlob& bstr) const
{
    std::string buffer;
    ToBuffer(buffer);
    bstr = CBlob(buffer);
    return 0;
}

void CDataTableArray::ToVariant(std::vector<std::string>& variant) const
{
    variant.clear();
    for (const CDataTable* table : *this)
    {
        if (!table) continue;
        variant.emplace_back();
        table->ToBuffer(variant.back());
    }
}

int CDataTableArray::ReadFrom(CSerialize& stream)
{
    if (!stream.ReadVersion() || stream.GetVersion() > 1) return -1;
    // Every table's part is read first and added only once the whole stream is sound.
    std::vector<CDataTable> pending;
    pending.reserve(size());
    const CDataTable none;
    while (stream.Remaining() > 0)
    {
        uint32_t id = 0;
        uint8_t kind = 0;
        if (!stream.ReadHeader(id, kind)) return -1;
        if (kind == CSerialize::KindEnd)
        {
            // Parts pair with slots by position; when two parts arrive for three slots, the third
            // table keeps what it holds.
            for (size_t i = 0; i < pending.size(); ++i)
                if (CDataTable* table = (*this)[i]) table->AcceptPending(pending[i]);
            return 0;
        }
        if (id == IdTableCount)
        {
            // The count is informative only; the array is not grown to it.
            uint32_t count = 0;
            if (!stream.ReadDWord(count)) return -1;
        }
        else if (id == IdTable)
        {
            // This bound also keeps the slot access below in range. It throws before any handover,
            // so no table has changed yet.
            if (pending.size() >= size()) throw std::invalid_argument("more table streams than tables in the array");
            const CDataTable* table = (*this)[pending.size()];
            pending.emplace_back();
            if ((table ? *table : none).ReadPending(stream, pending.back()) != 0) return -1;
        }
    }
    return -1;  // the end record is missing: the stream was cut short
}

int CDataTableArray::FromBuffer(std::string_view bytes)
{
    CSerialize stream(bytes);
    return ReadFrom(stream);
}

int CDataTableArray::FromBSTR(const CBlob& bstr) { return bstr.IsNull() ? 0 : FromBuffer(bstr.GetBytes()); }

std::vector<std::unique_ptr<CDataTable>> CDataTableArray::FromVariant(const std::vector<std::string>& variant)
{
    clear();
    std::vector<std::unique_ptr<CDataTable>> tables;
    for (const std::string& element : variant)
    {
        auto table = std::make_unique<CDataTable>(0);
        table->FromBuffer(element);
        // The pointer must be taken before the move, which empties the local owner; the table
        // itself stays put, so the pointer is valid while the returned vector owns it.
        push_back(table.get());
        tables.push_back(std::move(table));
    }
    return tables;
}
