#pragma once
// An array of tables that travels as one stream (the answer of multi-statement queries):
//   bytes 01 00; a DWord record id 100 = table count; per table a nested record id 101 followed
//   by that table's complete table stream; an end record (kind 6, id 0).
// The array does not own its tables: whoever puts a table in keeps it alive and deletes it.
// Null entries are neither written nor read into.
#include "Blob.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

class CDataTable;
class CSerialize;

class CDataTableArray : public std::vector<CDataTable*>
{
public:
    using std::vector<CDataTable*>::vector;

    int WriteTo(CSerialize& stream) const;
    int ToBuffer(std::string& buffer) const;
    int ToBSTR(CBlob& bstr) const;
    // One element per table, each holding that table's own stream.
    void ToVariant(std::vector<std::string>& variant) const;

    // Reads the stream's tables into the tables already in the array, in order, each adding to
    // what it holds. 0, or -1 for a newer format version or a stream cut short or malformed.
    // More table streams than tables raise std::invalid_argument. Either every table takes its
    // part or none changes. Memory: at most CDataTable::StreamMemoryPerByte per byte of the stream.
    int ReadFrom(CSerialize& stream);
    // Reads the caller's bytes in place.
    int FromBuffer(std::string_view bytes);
    // 0 for a null blob.
    int FromBSTR(const CBlob& bstr);
    // Empties the array and fills it with one new table per element; the tables are the caller's.
    std::vector<std::unique_ptr<CDataTable>> FromVariant(const std::vector<std::string>& variant);
};
