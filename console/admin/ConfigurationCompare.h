#pragma once
// The comparisons of the synchronisation's differences page: tables of two servers taken as
// text, cell by cell. Nothing here reads a server.
#include "DataTable.h"

#include <string>
#include <vector>

// One row of the differences list.
struct DiffRow
{
    std::string label;
    std::string source;
    std::string destination;
    bool synchronized = false;
};

// The format with its "%s" replaced by the value.
std::string FillLabel(const std::string& format, const std::string& value);
// A version text without its leading lower-case "v"; "N/A" for none.
std::string VersionText(const std::string& value, bool found);
// Same column count, same row count and every cell the same text, in order.
bool TablesEqual(const CDataTable& source, const CDataTable& destination);
// A table name that can stand in a statement as it is.
bool IsPlainIdentifier(const std::string& name);

struct KeyedComparison
{
    std::string keyColumn;
    std::string labelColumn;
    std::string labelFormat;
    std::string summaryLabel;
    std::string versionColumn;
    std::vector<std::string> leftOut;
};
// A row for each source row that differs from the destination's row of its key; the summary row
// when none does.
void CompareKeyedTable(const CDataTable& source, const CDataTable& destination, const KeyedComparison& how,
                       std::vector<DiffRow>& rows);

// The attribute rows, the tree and the distinct ids of one object kind on one server.
struct ObjectTables
{
    CDataTable attributes;
    CDataTable tree;
    CDataTable ids;
};
// One row per source object the destination lacks and one per destination object.
void CompareObjects(const ObjectTables& source, const ObjectTables& destination, const std::string& idColumn,
                    const std::string& labelFormat, std::vector<DiffRow>& rows);
