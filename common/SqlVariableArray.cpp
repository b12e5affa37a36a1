/*
 * Writes a list of variables as a stream of tagged records and reads it back. After the version
 * come the count, then for each variable a name record and, if it has a value, a value record
 * whose kind tells the type; an end record closes the list. Read builds the new list aside and
 * takes it over only when the whole stream was valid, so a failure leaves the array empty.
 */
#include "SqlVariableArray.h"

#include <optional>
#include <stdexcept>
#include <utility>

namespace
{
// These ids are part of the stream format: Write and ReadVariables must agree on them, and a
// changed id makes streams already written unreadable.
constexpr uint32_t IdCount = 1;
constexpr uint32_t IdName = 2;
constexpr uint32_t IdValue = 3;
// The least a variable takes in the stream: its name record holding the empty text.
constexpr uint64_t MinVariableSize = CSerialize::HeaderSize + 4 + 1;

bool ReadValue(CSerialize& stream, uint8_t kind, CSqlValue& value)
{
    // The record's kind alone decides the type of the value. Integers travel unsigned and the
    // casts restore the sign: -1 is written as 0xFFFFFFFF and comes back as -1.
    switch (kind) {
    case CSerialize::KindDWord: {
        uint32_t number = 0;
        if (!stream.ReadDWord(number)) return false;
        value.SetInt(static_cast<int32_t>(number));
        return true;
    }
    case CSerialize::KindString: {
        std::string_view text;
        if (!stream.ReadText(text)) return false;
        value.SetString(text);
        return true;
    }
    case CSerialize::KindDouble: {
        double number = 0;
        if (!stream.ReadDouble(number)) return false;
        value.SetDouble(number);
        return true;
    }
    case CSerialize::KindQWord: {
        uint64_t number = 0;
        if (!stream.ReadQWord(number)) return false;
        value.SetInt64(static_cast<int64_t>(number));
        return true;
    }
    default: return false;
    }
}

// Reads the records after the version bytes up to and including the end record.
bool ReadVariables(CSerialize& stream, std::vector<CSqlVariable>& variables)
{
    std::optional<uint32_t> count;
    // The variable whose name was read but whose value has not come yet. The records name a, name
    // b, value 5 give a without a value and b with 5: the second name is what stores a.
    std::optional<CSqlVariable> pending;
    // A variable beyond the count makes the stream corrupt.
    auto keep = [&](CSqlVariable& variable) {
        if (!count || variables.size() >= *count) return false;
        variables.push_back(std::move(variable));
        return true;
    };
    uint32_t id = 0;
    uint8_t kind = 0;
    while (stream.ReadHeader(id, kind)) {
        if (kind == CSerialize::KindEnd) {
            // A variable written without a value keeps its place.
            if (pending && !keep(*pending)) return false;
            return count && variables.size() == *count;
        }
        if (id == IdCount && kind == CSerialize::KindDWord && !count) {
            uint32_t n = 0;
            // The count is checked against the bytes left before memory is reserved, so a short
            // stream that claims a million variables fails here instead of allocating for them.
            if (!stream.ReadDWord(n) || n > stream.Remaining() / MinVariableSize) return false;
            count = n;
            variables.reserve(n);
        } else if (id == IdName && kind == CSerialize::KindString) {
            if (pending && !keep(*pending)) return false;
            std::string_view name;
            if (!stream.ReadText(name)) return false;
            pending.emplace();
            pending->SetName(name);
        } else if (id == IdValue && pending) {
            if (!ReadValue(stream, kind, *pending) || !keep(*pending)) return false;
            // With nothing pending, a second value record for the same name is rejected below.
            pending.reset();
        } else {
            return false;
        }
    }
    // The headers ran out before an end record, so the stream is cut short.
    return false;
}
}

const CSqlVariable& CSqlVariableArray::GetAt(size_t index) const
{
    if (index >= size()) throw std::invalid_argument("variable index out of range");
    return (*this)[index];
}

CSqlVariable& CSqlVariableArray::GetAt(size_t index)
{
    // The cast is sound because this overload runs only on an array that is not const; the range
    // check stays in one place.
    return const_cast<CSqlVariable&>(std::as_const(*this).GetAt(index));
}

int CSqlVariableArray::Write(CSerialize& stream) const
{
    stream.WriteVersion();
    stream.WriteDWordRecord(IdCount, static_cast<uint32_t>(size()));
    for (const auto& variable : *this) {
        stream.WriteStringRecord(IdName, variable.GetName());
        switch (variable.GetType()) {
        case CSqlValue::TypeText: stream.WriteStringRecord(IdValue, variable.GetString()); break;
        case CSqlValue::TypeInt: stream.WriteDWordRecord(IdValue, static_cast<uint32_t>(variable.GetInt())); break;
        case CSqlValue::TypeInt64: stream.WriteQWordRecord(IdValue, static_cast<uint64_t>(variable.GetInt64())); break;
        case CSqlValue::TypeDouble: stream.WriteDoubleRecord(IdValue, variable.GetDouble()); break;
        // A variable without a value writes just its name, which the reader accepts as such.
        default: break;
        }
    }
    stream.WriteHeader(0, CSerialize::KindEnd);
    return 0;
}

int CSqlVariableArray::ToBytes(std::string& bytes) const
{
    CSerialize stream;
    Write(stream);
    bytes = stream.Detach();
    return 0;
}

int CSqlVariableArray::Read(CSerialize& stream)
{
    // Clearing comes first so that each failing return below leaves the array empty, not with its
    // old content.
    clear();
    if (!stream.ReadVersion() || stream.GetVersion() > 1) return -1;
    std::vector<CSqlVariable> variables;
    if (!ReadVariables(stream, variables)) return -1;
    std::vector<CSqlVariable>::operator=(std::move(variables));
    return 0;
}

int CSqlVariableArray::FromBytes(std::string_view bytes)
{
    CSerialize stream(bytes);
    return Read(stream);
}

// The value is stored as text even when it looks like a number, and ends at its first NUL. Returns
// the index of the new variable, 0 for the first.
size_t CSqlVariableArray::AddNameValue(std::string_view name, std::string_view value)
{
    CSqlVariable& variable = emplace_back();
    variable.SetString(name, value);
    return size() - 1;
}
