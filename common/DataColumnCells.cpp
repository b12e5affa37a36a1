/*
 * Holds the cell conversions and stream routines that rely on the parsing, SQL and stream helpers.
 * Texts and blobs are streamed one after another without a count, so Read expects storage already
 * sized to the number of cells. It returns false at the first cell it cannot read and leaves the
 * earlier ones filled.
 */
#include "DataColumnCells.h"

#include "Atoi.h"
#include "ConstructSql.h"
#include "Serialize.h"
#include "StringEx.h"

int StringCell::ToInt(const Value& v) { return Atoi(v); }
int64_t StringCell::ToInt64(const Value& v) { return Atoi64(v); }
double StringCell::ToDouble(const Value& v) { return Atof(v); }
bool StringCell::Matches(const Value& cell, const Value& key) { return EqualNoCase(cell, key); }

void StringCell::Write(CSerialize& stream, const Storage& values)
{
    // Texts are zero-terminated: one holding a NUL ends there, as the reader takes it.
    for (const std::string& value : values)
    {
        const std::string_view text = std::string_view(value).substr(0, value.find('\0'));
        // The length includes the terminating NUL: "ab" is written as 3, two characters and a zero
        // byte.
        stream.WriteDWord(static_cast<uint32_t>(text.size() + 1));
        stream.WriteBytes(text);
        stream.WriteByte(0);
    }
}

bool StringCell::Read(CSerialize& stream, Storage& values)
{
    for (std::string& text : values)
    {
        std::string_view read;
        if (!stream.ReadText(read)) return false;
        text.assign(read);
    }
    return true;
}

// A negative result wraps: -1 is stored as 4294967295.
UIntCell::Value UIntCell::FromText(std::string_view text) { return static_cast<Value>(Atoi(text)); }
Int64Cell::Value Int64Cell::FromText(std::string_view text) { return Atoi64(text); }
DoubleCell::Value DoubleCell::FromText(std::string_view text) { return Atof(text); }

std::string BlobCell::ToText(const Value& v) { return SqlBlobLiteral(v.GetBytes()); }

void BlobCell::Write(CSerialize& stream, const Storage& values)
{
    for (const CBlob& blob : values) stream.WriteBlock(blob.GetBytes());
}

bool BlobCell::Read(CSerialize& stream, Storage& values)
{
    // Empty blobs share one block, so that a row of four bytes does not cost a heap block.
    static const CBlob empty(std::string_view{});
    for (CBlob& blob : values)
    {
        std::string_view bytes;
        if (!stream.ReadBlock(bytes)) return false;
        blob = bytes.empty() ? empty : CBlob(bytes);
    }
    return true;
}
