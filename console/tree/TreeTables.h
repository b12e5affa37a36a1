#pragma once
// The tables the tree is built from: named reads of one server, the id lists and texts inside
// their values, and the conditions that select rows by id. Every value comes from a server or a
// booting terminal, so it is read as plain text and quoted wherever it reaches a statement.
#include "DataTable.h"
#include "NameDataTableArray.h"

#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

class CServer;

// Named tables that live as long as the set.
class CTreeTables : public CNameDataTableArray
{
public:
    CDataTable& Make(std::string_view name);

private:
    std::deque<CDataTable> m_owned;
};

// The rows of one statement; empty when the server refused or failed it.
CDataTable QueryRows(CServer& server, const std::string& sql);
// Runs a properties procedure ("TerminalProps", "UserProps") for (id, property) rows; at least
// `minRows` rows, the properties in the first rows and the ids in order.
CDataTable RunProps(CServer& server, const std::string& procedure, const std::vector<int64_t>& ids,
                    const std::vector<std::string>& properties, size_t minRows);

// A whole decimal number, else none.
std::optional<int64_t> ReadId(std::string_view text);
// The ids of a ";" list, each once; pieces that are not whole numbers are passed over.
std::vector<int64_t> ParseIds(std::string_view text);
// "column = a OR column = b ..." for up to 10 ids, else the range from the least to the largest
// (which may take in ids between them); "0" for none.
std::string IdListCondition(const std::string& column, const std::vector<int64_t>& ids);
// The parts before the first ";" of each "," piece, joined with ";".
std::string ParseScreenInfo(std::string_view text);
// An id for a statement.
std::string SqlId(int64_t id);

// Attribute rows (object id, "Attribute" or "Property", values) looked up by object id.
class CAttributeRows
{
public:
    CAttributeRows(const CDataTable& rows, const char* idColumn);
    // Keeps a table read for the lookup.
    CAttributeRows(CDataTable&& rows, const char* idColumn);
    CAttributeRows(const CAttributeRows&) = delete;
    CAttributeRows& operator=(const CAttributeRows&) = delete;
    bool Has(int64_t id) const { return m_rows.count(id) != 0; }
    // The value column of the object's row of that attribute; none without such a row.
    std::optional<std::string> Find(int64_t id, std::string_view attribute, const char* valueColumn = "Value") const;
    std::string Get(int64_t id, std::string_view attribute, const char* valueColumn = "Value") const
    {
        return Find(id, attribute, valueColumn).value_or(std::string());
    }

private:
    void Index(const char* idColumn);

    std::optional<CDataTable> m_owned;
    const CDataTable* m_table;
    int64_t m_name = -1;
    std::unordered_map<int64_t, std::vector<int64_t>> m_rows;
};
// A `Locks` row holds the object.
bool HasLock(const CDataTable& locks, int64_t id);
// The own or effective value is "YES".
inline bool IsYes(const std::string& value) { return value == "YES"; }
