#include "DataColumnCells.h"

#include "Atoi.h"
#include "Serialize.h"
#include "StringEx.h"

#include <cinttypes>
#include <cmath>
#include <cstdio>
#include <limits>

namespace
{
template <class... Args>
std::string Format(const char* format, Args... args)
{
    char text[512];
    int n = std::snprintf(text, sizeof text, format, args...);
    return std::string(text, static_cast<size_t>(std::clamp(n, 0, int(sizeof text) - 1)));
}
} // namespace

std::string FormatInt(int value) { return Format("%d", value); }
std::string FormatInt64(int64_t value) { return Format("%" PRId64, value); }
std::string FormatDouble(double value) { return Format("%g", value); }
std::string FormatFixed(double value)
{
    // "%f" of a huge value is over 300 digits long.
    int n = std::snprintf(nullptr, 0, "%f", value);
    std::string text(static_cast<size_t>(std::max(n, 0)), '\0');
    std::snprintf(text.data(), text.size() + 1, "%f", value);
    return text;
}

int64_t TruncateToInt64(double value)
{
    if (std::isnan(value)) return 0;
    if (value >= 9223372036854775808.0) return std::numeric_limits<int64_t>::max();
    if (value <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
    return static_cast<int64_t>(value);
}

int TruncateToInt(double value)
{
    return static_cast<int>(std::clamp<int64_t>(TruncateToInt64(value), std::numeric_limits<int>::min(),
                                                std::numeric_limits<int>::max()));
}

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

UIntCell::Value UIntCell::FromText(std::string_view text) { return static_cast<Value>(Atoi(text)); }
Int64Cell::Value Int64Cell::FromText(std::string_view text) { return Atoi64(text); }
DoubleCell::Value DoubleCell::FromText(std::string_view text) { return Atof(text); }

std::string BlobCell::ToText(const Value& v)
{
    static constexpr char digits[] = "0123456789abcdef";
    std::string text = "X'";
    for (char byte : v.GetBytes())
    {
        text += digits[static_cast<unsigned char>(byte) >> 4];
        text += digits[static_cast<unsigned char>(byte) & 15];
    }
    return text + "'";
}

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
