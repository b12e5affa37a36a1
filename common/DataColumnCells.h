/*
 * Each cell struct is a stateless policy of type aliases, constants and static functions, passed
 * as a template argument to the column classes so that the same template code serves different
 * value types. Value is one cell, Storage the container of a column, Removed the container for
 * values of removed rows, and Index the lookup type. The flags Indexed and Numeric tell which
 * further members a kind offers. A new kind has to supply the same names.
 */
#pragma once
// How each column kind stores, converts, compares and streams its cells.
#include "Blob.h"
#include "BlobArray.h"
#include "DataColumnInt64Index.h"
#include "DataColumnStringIndex.h"
#include "DoubleArray.h"
#include "Int64Array.h"
#include "NumberText.h"
#include "TableRowArray.h"
#include "UIntArrayEx.h"

#include <string>
#include <string_view>

class CSerialize;

// Lets a kind with Indexed false still name an Index type.
struct NoIndex
{
};

// Numbers are parsed from the text on each read and formatted on each write. Same is exact while
// Matches ignores case, so "Ab" and "ab" match but are not the same.
struct StringCell
{
    using Value = std::string;
    using Storage = CTypedArray<std::string>;
    using Removed = CTypedArray<std::string>;
    using Index = CDataColumnStringIndex;
    // The Code values equal the Type constants of CDataColumn and have to stay in step with them.
    static constexpr int Code = 1;
    static constexpr size_t LeastBytes = 5; // length and the terminating NUL;
    static constexpr bool Indexed = true;
    static constexpr bool Numeric = true; // has the number setters, the searches, Join and the sorts

    static std::string ToText(const Value& v) { return v; }
    static int ToInt(const Value& v);
    static int64_t ToInt64(const Value& v);
    static double ToDouble(const Value& v);
    static Value FromText(std::string_view text) { return Value(text); }
    static Value FromInt(int v) { return FormatInt(v); }
    static Value FromInt64(int64_t v) { return FormatInt64(v); }
    static Value FromDouble(double v) { return FormatDouble(v); }
    static bool Same(const Value& a, const Value& b) { return a == b; }
    // Without an index, searches ignore case.
    static bool Matches(const Value& cell, const Value& key);
    // Case-sensitive order by character code: "B" sorts before "a".
    static int Compare(const Value& a, const Value& b) { return a.compare(b); }
    static std::string JoinItem(const Value& v) { return v; }
    static void Write(CSerialize& stream, const Storage& values);
    static bool Read(CSerialize& stream, Storage& values);
};

struct UIntCell
{
    using Value = uint32_t;
    using Storage = CUIntArrayEx;
    using Removed = CTableRowArray; // values zero-extended
    using Index = NoIndex;
    static constexpr int Code = 2;
    static constexpr size_t LeastBytes = 4;
    static constexpr bool Indexed = false;
    static constexpr bool Numeric = true;
    // The size of one Value in bytes. Kinds with a Width declare no Write or Read; StringCell and
    // BlobCell have those instead.
    static constexpr size_t Width = 4;

    static std::string ToText(Value v) { return FormatInt(static_cast<int>(v)); }
    static int ToInt(Value v) { return static_cast<int>(v); }
    static int64_t ToInt64(Value v) { return v; }
    static double ToDouble(Value v) { return v; }
    static Value FromText(std::string_view text);
    static Value FromInt(int v) { return static_cast<Value>(v); }
    // Keeps the low 32 bits: 4294967301 becomes 5.
    static Value FromInt64(int64_t v) { return static_cast<Value>(v); }
    // Goes through a signed 64-bit value because casting a negative double straight to unsigned is
    // undefined; -1.0 becomes 4294967295.
    static Value FromDouble(double v) { return static_cast<Value>(TruncateToInt64(v)); }
    static bool Same(Value a, Value b) { return a == b; }
    static bool Matches(Value cell, Value key) { return cell == key; }
    // Compares unsigned, so a cell whose text is "-1" sorts after all smaller unsigned values.
    static int Compare(Value a, Value b) { return a < b ? -1 : a > b ? 1 : 0; }
    static std::string JoinItem(Value v) { return ToText(v); }
};

struct Int64Cell
{
    using Value = int64_t;
    using Storage = CInt64Array;
    using Removed = CInt64Array;
    using Index = CDataColumnInt64Index;
    static constexpr int Code = 3;
    static constexpr size_t LeastBytes = 8;
    static constexpr bool Indexed = true;
    static constexpr bool Numeric = true;
    static constexpr size_t Width = 8;

    static std::string ToText(Value v) { return FormatInt64(v); }
    static int ToInt(Value v) { return static_cast<int>(v); }
    static int64_t ToInt64(Value v) { return v; }
    static double ToDouble(Value v) { return static_cast<double>(v); }
    static Value FromText(std::string_view text);
    static Value FromInt(int v) { return v; }
    static Value FromInt64(int64_t v) { return v; }
    static Value FromDouble(double v) { return TruncateToInt64(v); }
    static bool Same(Value a, Value b) { return a == b; }
    static bool Matches(Value cell, Value key) { return cell == key; }
    // Subtracting instead could overflow for values far apart.
    static int Compare(Value a, Value b) { return a < b ? -1 : a > b ? 1 : 0; }
    static std::string JoinItem(Value v) { return ToText(v); }
};

// Conversions to integers use the truncating helpers, since a plain cast of a NaN or an
// out-of-range double is undefined.
struct DoubleCell
{
    using Value = double;
    using Storage = CDoubleArray;
    using Removed = CDoubleArray;
    using Index = NoIndex;
    static constexpr int Code = 6;
    static constexpr size_t LeastBytes = 8;
    static constexpr bool Indexed = false;
    static constexpr bool Numeric = true;
    static constexpr size_t Width = 8;

    static std::string ToText(Value v) { return FormatDouble(v); }
    static int ToInt(Value v) { return TruncateToInt(v); }
    static int64_t ToInt64(Value v) { return TruncateToInt64(v); }
    static double ToDouble(Value v) { return v; }
    static Value FromText(std::string_view text);
    static Value FromInt(int v) { return v; }
    // Integers beyond 2^53 may be rounded: 9007199254740993 becomes 9007199254740992.
    static Value FromInt64(int64_t v) { return static_cast<double>(v); }
    static Value FromDouble(double v) { return v; }
    // A NaN differs from everything, itself included.
    static bool Same(Value a, Value b) { return a == b; }
    // There is no tolerance: a cell computed as 0.1 + 0.2 does not match the key 0.3, and a NaN
    // key finds nothing.
    static bool Matches(Value cell, Value key) { return cell == key; }
    // A NaN ties with everything.
    static int Compare(Value a, Value b) { return a < b ? -1 : a > b ? 1 : 0; }
    // Uses another format than ToText, so the two spellings of a value can differ.
    static std::string JoinItem(Value v) { return FormatFixed(v); }
};

// Has no number conversions, Compare or JoinItem, so Numeric must stay false. Matches calls the
// ToText of CBlob, not the SQL literal made by the static ToText here.
struct BlobCell
{
    using Value = CBlob;
    using Storage = CBlobArray;
    using Removed = CBlobArray;
    using Index = NoIndex;
    static constexpr int Code = 7;
    static constexpr size_t LeastBytes = 4;
    static constexpr bool Indexed = false;
    static constexpr bool Numeric = false;

    // An SQL blob literal: X'01ab'.
    static std::string ToText(const Value& v);
    static Value FromText(std::string_view text) { return CBlob::FromText(text); }
    // By content; a null and an empty blob are the same.
    static bool Same(const Value& a, const Value& b) { return a == b; }
    // Searches compare the blobs' texts, read as NUL-terminated UTF-16.
    static bool Matches(const Value& cell, const Value& key) { return cell.ToText() == key.ToText(); }
    static void Write(CSerialize& stream, const Storage& values);
    static bool Read(CSerialize& stream, Storage& values);
};
