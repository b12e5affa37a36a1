/*
 * Refuses row deletions the caller of the running statement has no right to. GuardDeletes puts a
 * TEMP trigger on each table whose policy asks for a delete right, and the trigger calls
 * DeleteRight, which compares the rights mask of that moment with the table's requirement. SQLite
 * keeps only a pointer to the DeleteRights passed in, so that object must live as long as the
 * connection.
 */
#include "DeleteGuard.h"

#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace {

void DeleteRight(sqlite3_context* context, int, sqlite3_value** argv)
{
    const auto& rights = *static_cast<const DeleteRights*>(sqlite3_user_data(context));
    const auto* table = reinterpret_cast<const char*>(sqlite3_value_text(argv[0]));
    if (table && MayDelete(rights, table)) {
        sqlite3_result_null(context);
        return;
    }
    // The words and code of the authorizer's own refusal.
    sqlite3_result_error(context, "not authorized", -1);
    // Set after the message, because sqlite3_result_error resets the code to SQLITE_ERROR.
    sqlite3_result_error_code(context, SQLITE_AUTH);
}

uint64_t DeleteRequirement(const PolicyMap& policies, const char* table)
{
    const auto it = policies.find(table);
    // The kNotReplicated bit is masked out and never counts as a right; a policy that returns
    // nothing else gives 0, like a table without a policy.
    return it == policies.end() ? 0 : it->second(SQLITE_DELETE, table, nullptr) & ~kNotReplicated;
}

using Statement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt*)>;

// The tables of both schemas, each with its schema's name.
std::vector<std::pair<std::string, std::string>> Tables(sqlite3* db)
{
    std::vector<std::pair<std::string, std::string>> tables;
    sqlite3_stmt* raw = nullptr;
    sqlite3_prepare_v2(db,
                       "SELECT 'main', name FROM main.sqlite_schema WHERE type = 'table' "
                       "UNION ALL SELECT 'temp', name FROM temp.sqlite_schema WHERE type = 'table'",
                       -1, &raw, nullptr);
    const Statement statement(raw, &sqlite3_finalize);
    while (raw && sqlite3_step(raw) == SQLITE_ROW)
        tables.emplace_back(reinterpret_cast<const char*>(sqlite3_column_text(raw, 0)),
                            reinterpret_cast<const char*>(sqlite3_column_text(raw, 1)));
    return tables;
}

int Run(sqlite3* db, const char* sql) { return sqlite3_exec(db, sql, nullptr, nullptr, nullptr); }

}  // namespace

bool MayDelete(const DeleteRights& rights, const char* table)
{
    const uint64_t required = DeleteRequirement(rights.policies, table);
    // Every required bit must be present: for a requirement of 6, a mask of 2 is refused and 7
    // passes. A requirement of 0 passes with any mask.
    return (uint64_t(rights.rightsMask) & required) == required;
}

uint64_t DeleteRequirements(const PolicyMap& policies)
{
    uint64_t rights = 0;
    for (const auto& [table, policy] : policies) rights |= DeleteRequirement(policies, table.c_str());
    return rights;
}

int GuardDeletes(sqlite3* db, const DeleteRights& rights)
{
    if (const int rc = Run(db, "PRAGMA recursive_triggers=ON"); rc != SQLITE_OK) return rc;
    if (const int rc = sqlite3_create_function_v2(db, kDeleteRightFunction, 1, SQLITE_UTF8, const_cast<DeleteRights*>(&rights),
                                                  &DeleteRight, nullptr, nullptr, nullptr);
        rc != SQLITE_OK)
        return rc;
    // Tables reads its query to the end before the first trigger is made, as each CREATE TEMP
    // TRIGGER writes to the temp.sqlite_schema that query reads.
    for (const auto& [schema, table] : Tables(db)) {
        if (DeleteRequirement(rights.policies, table.c_str()) == 0) continue;
        // %w doubles quotes inside the quoted names and %Q makes the table name a string literal.
        // The schema is part of the trigger's name, so tables of one name in main and temp get a
        // trigger each.
        const std::unique_ptr<char, void (*)(void*)> sql(
            sqlite3_mprintf("CREATE TEMP TRIGGER IF NOT EXISTS \"DeleteGuard %w.%w\" BEFORE DELETE ON %s.\"%w\" "
                            "BEGIN SELECT %s(%Q); END",
                            schema.c_str(), table.c_str(), schema.c_str(), table.c_str(), kDeleteRightFunction, table.c_str()),
            &sqlite3_free);
        if (!sql) return SQLITE_NOMEM;
        if (const int rc = Run(db, sql.get()); rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}
