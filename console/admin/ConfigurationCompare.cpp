/*
 * Compares table contents as text and turns the outcome into labelled rows for a differences list.
 * IndexById groups row numbers by id, so rows of the two servers are paired by key and not by
 * position. CompareKeyedTable reports source rows that differ, while CompareObjects handles
 * objects spread over several attribute rows and a tree row, with SameObject deciding equality.
 * TablesEqual is the strict case where row order counts too. Both row-making functions append to
 * the caller's vector and leave earlier entries in place.
 */
#include "ConfigurationCompare.h"

#include <algorithm>
#include <cctype>
#include <unordered_map>

namespace {

constexpr const char* kNotAvailable = "N/A";

// The rows of each id, in table order.
using RowsById = std::unordered_map<std::string, std::vector<int64_t>>;

RowsById IndexById(const CDataTable& table, const std::string& idColumn)
{
    RowsById index;
    const int64_t column = table.FindColumnIndex(idColumn);
    // Without the column the index is empty, and lookups then behave as if no id were present.
    if (column < 0) return index;
    for (int64_t row = 0; row < table.GetRowCount(); ++row) index[table.GetStringAt(row, column)].push_back(row);
    return index;
}

const std::vector<int64_t>& Find(const RowsById& index, const std::string& id)
{
    // A static empty vector lets a miss return a reference that stays valid; a hit refers into the
    // index, which must outlive it.
    static const std::vector<int64_t> none;
    const auto found = index.find(id);
    return found == index.end() ? none : found->second;
}

std::string NameOf(const CDataTable& attributes, const std::vector<int64_t>& rows)
{
    for (int64_t row : rows)
        if (attributes.GetString(row, "Attribute") == "Name") return attributes.GetString(row, "Value");
    // Without a "Name" row the name is empty, so "Terminal - %s" ends as "Terminal - ".
    return {};
}

// One kind's tables of one server with their rows by id.
struct IndexedObjects
{
    IndexedObjects(const ObjectTables& tables, const std::string& idColumn)
        : tables(tables), attributes(IndexById(tables.attributes, idColumn)), tree(IndexById(tables.tree, idColumn))
    {
    }
    // Only the indexes are owned; the tables are held by reference and must outlive this object.
    const ObjectTables& tables;
    RowsById attributes;
    RowsById tree;
};

bool SameObject(const IndexedObjects& source, const IndexedObjects& destination, const std::string& id)
{
    const std::vector<int64_t>& sourcePlace = Find(source.tree, id);
    const std::vector<int64_t>& destinationPlace = Find(destination.tree, id);
    // An id missing from either tree counts as different, and so does a changed parent.
    if (sourcePlace.empty() || destinationPlace.empty() ||
        source.tables.tree.GetString(sourcePlace.front(), "ParentId") !=
            destination.tables.tree.GetString(destinationPlace.front(), "ParentId"))
        return false;
    const std::vector<int64_t>& sourceRows = Find(source.attributes, id);
    const std::vector<int64_t>& destinationRows = Find(destination.attributes, id);
    // With attribute names unique within an object, equal counts let the loop run over the
    // destination alone: a source with Name and Port against a destination with only Name fails
    // here as 2 against 1.
    if (sourceRows.size() != destinationRows.size()) return false;
    const CDataTable& theirs = destination.tables.attributes;
    const CDataTable& ours = source.tables.attributes;
    for (int64_t row : destinationRows) {
        const std::string attribute = theirs.GetString(row, "Attribute");
        const auto match = std::find_if(sourceRows.begin(), sourceRows.end(),
                                        [&](int64_t candidate) { return ours.GetString(candidate, "Attribute") == attribute; });
        if (match == sourceRows.end() || ours.GetString(*match, "Value") != theirs.GetString(row, "Value")) return false;
    }
    return true;
}

}  // namespace

std::string FillLabel(const std::string& format, const std::string& value)
{
    std::string text = format;
    // Only the first "%s" is replaced, and a "%" in the value is plain text.
    if (const size_t at = text.find("%s"); at != std::string::npos) text.replace(at, 2, value);
    return text;
}

std::string VersionText(const std::string& value, bool found)
{
    if (!found) return kNotAvailable;
    // "v7.1" becomes "7.1"; a value that was found but is empty stays empty rather than "N/A".
    return value.starts_with('v') ? value.substr(1) : value;
}

bool TablesEqual(const CDataTable& source, const CDataTable& destination)
{
    if (source.GetColumnCount() != destination.GetColumnCount() || source.GetRowCount() != destination.GetRowCount())
        return false;
    for (int64_t row = 0; row < source.GetRowCount(); ++row)
        for (int64_t column = 0; column < source.GetColumnCount(); ++column)
            if (source.GetStringAt(row, column) != destination.GetStringAt(row, column)) return false;
    return true;
}

bool IsPlainIdentifier(const std::string& name)
{
    // The empty test must precede front(). The casts matter because the character functions are
    // undefined for negative char values. "Log_2" passes, "2Log" and "Log 2" do not.
    if (name.empty() || !(std::isalpha(static_cast<unsigned char>(name.front())) || name.front() == '_')) return false;
    return std::all_of(name.begin(), name.end(),
                       [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; });
}

void CompareKeyedTable(const CDataTable& source, const CDataTable& destination, const KeyedComparison& how,
                       std::vector<DiffRow>& rows)
{
    bool anyDifferent = false;
    const RowsById keys = IndexById(destination, how.keyColumn);
    for (int64_t row = 0; row < source.GetRowCount(); ++row) {
        const std::vector<int64_t>& match = Find(keys, source.GetString(row, how.keyColumn));
        // If a key repeats at the destination, its first row is used.
        const int64_t other = match.empty() ? -1 : match.front();
        bool different = false;
        for (int64_t column = 0; column < source.GetColumnCount() && !different; ++column) {
            const std::string name = source.GetColumnName(column);
            if (std::find(how.leftOut.begin(), how.leftOut.end(), name) != how.leftOut.end()) continue;
            // Cells are matched by column name, so the column order may differ. A missing row
            // reads as empty text, so a non-empty source cell that is compared marks it different.
            const std::string theirs = other < 0 ? std::string() : destination.GetString(other, name);
            different = source.GetStringAt(row, column) != theirs;
        }
        if (!different) continue;
        anyDifferent = true;
        DiffRow diff{FillLabel(how.labelFormat, source.GetString(row, how.labelColumn)), kNotAvailable, kNotAvailable,
                     false};
        if (!how.versionColumn.empty()) {
            diff.source = source.GetString(row, how.versionColumn);
            diff.destination = other < 0 ? std::string() : destination.GetString(other, how.versionColumn);
            if (diff.destination.empty()) diff.destination = "Not Installed";
        }
        rows.push_back(std::move(diff));
    }
    // Also reached for an empty source, which yields one synchronized summary row.
    if (!anyDifferent) rows.push_back({how.summaryLabel, kNotAvailable, kNotAvailable, true});
}

void CompareObjects(const ObjectTables& source, const ObjectTables& destination, const std::string& idColumn,
                    const std::string& labelFormat, std::vector<DiffRow>& rows)
{
    const IndexedObjects ours(source, idColumn);
    const IndexedObjects theirs(destination, idColumn);
    const RowsById destinationIds = IndexById(destination.ids, idColumn);
    const int64_t sourceColumn = source.ids.FindColumnIndex(idColumn);
    // With source ids 1, 2 and destination ids 2, 3, this pass adds 1 as not synchronized. The
    // next pass adds 2 and 3 with the result of SameObject, which is false for 3 if the source
    // tree lacks it.
    for (int64_t row = 0; sourceColumn >= 0 && row < source.ids.GetRowCount(); ++row) {
        const std::string id = source.ids.GetStringAt(row, sourceColumn);
        if (destinationIds.count(id) != 0) continue;
        rows.push_back({FillLabel(labelFormat, NameOf(source.attributes, Find(ours.attributes, id))), kNotAvailable,
                        kNotAvailable, false});
    }
    const int64_t destinationColumn = destination.ids.FindColumnIndex(idColumn);
    for (int64_t row = 0; destinationColumn >= 0 && row < destination.ids.GetRowCount(); ++row) {
        const std::string id = destination.ids.GetStringAt(row, destinationColumn);
        rows.push_back({FillLabel(labelFormat, NameOf(destination.attributes, Find(theirs.attributes, id))),
                        kNotAvailable, kNotAvailable, SameObject(ours, theirs, id)});
    }
}
