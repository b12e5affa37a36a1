#include "BVDB.h"

#include "LogFile.h"
#include "PersistentTables.h"
#include "SchemaStatements.h"

#include <algorithm>

namespace {

// Tables, indexes, views and triggers share one name space.
bool NameTaken(sqlite3* db, const std::string& name)
{
    return std::ranges::any_of(std::initializer_list<const char*>{"table", "index", "view", "trigger"},
                               [&](const char* type) { return SchemaHasObject(db, "main", type, name); });
}

}  // namespace

const std::vector<IndexDefinition>& CBVDB::StoredIndexes() const { return PersistentIndexes(); }

void CBVDB::AddMissingIndexes(bool checked)
{
    std::vector<const IndexDefinition*> missing;
    for (const IndexDefinition& index : StoredIndexes())
        if (!NameTaken(GetHandle(), index.name)) missing.push_back(&index);
    if (missing.empty()) return;
    // Nothing is written to a damaged file; it serves without the index as it did before.
    if (std::string problem; !checked && QuickCheck(GetHandle(), problem) != SQLITE_OK) {
        GetLogFile().Log(LOG_DATABASE, "Database %s: no index added, it fails its check: %s\n", GetFileName().c_str(),
                         problem.c_str());
        return;
    }
    for (const IndexDefinition* index : missing)
        if (RunSql(GetHandle(), index->sql) != SQLITE_OK)
            GetLogFile().Log(LOG_DATABASE, "Database %s: index %s not added: %s\n", GetFileName().c_str(),
                             index->name.c_str(), sqlite3_errmsg(GetHandle()));
}
