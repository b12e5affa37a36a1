#pragma once
// The parameter list of a statement, bound to its placeholders in order, and its record stream:
//   bytes 01 00; DWord record id 1 = count; per variable a text record id 2 = name, then (unless
//   it has no value) a record id 3 whose kind follows the value's type; a kind-6 record id 0.
#include "Serialize.h"
#include "SqlVariable.h"

#include <string>
#include <string_view>
#include <vector>

class CSqlVariableArray : public std::vector<CSqlVariable>
{
public:
    void RemoveAll() { clear(); }
    void Append(const CSqlVariableArray& other) { insert(end(), other.begin(), other.end()); }
    void Copy(const CSqlVariableArray& other) { *this = other; }
    // Appends a text variable; returns its index.
    size_t AddNameValue(std::string_view name, std::string_view value);
    // Throws std::invalid_argument outside the array.
    CSqlVariable& GetAt(size_t index);
    const CSqlVariable& GetAt(size_t index) const;

    int Write(CSerialize& stream) const;
    int ToBytes(std::string& bytes) const;
    // Replaces the contents from the stream. 0, or -1 for a later format version or a truncated,
    // oversized or corrupt stream; the array is then left empty. A read holds at most
    // StreamMemoryPerByte bytes of memory per byte of the stream (a variable for the 10 bytes of
    // its least name record).
    static constexpr size_t StreamMemoryPerByte = 10;
    int Read(CSerialize& stream);
    // Reads the caller's bytes in place.
    int FromBytes(std::string_view bytes);
};
