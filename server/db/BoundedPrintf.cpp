#include "BoundedPrintf.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

namespace {

constexpr int64_t kSaturated = int64_t{1} << 40;

int64_t Saturating(int64_t value) { return std::min(value, kSaturated); }

// SQLite's own function of the name, reached through a private in-memory connection: overridden
// on the server's connection, the built-in is no longer callable there.
class CBuiltinPrintf
{
public:
    explicit CBuiltinPrintf(std::string name) : m_name(std::move(name)) {}
    ~CBuiltinPrintf()
    {
        for (auto& [count, statement] : m_statements) sqlite3_finalize(statement);
        sqlite3_close(m_db);
    }
    CBuiltinPrintf(const CBuiltinPrintf&) = delete;
    CBuiltinPrintf& operator=(const CBuiltinPrintf&) = delete;

    void Call(sqlite3_context* context, int argc, sqlite3_value** argv, int lengthLimit)
    {
        sqlite3_stmt* statement = Statement(argc);
        if (!statement) {
            sqlite3_result_error_nomem(context);
            return;
        }
        sqlite3_limit(m_db, SQLITE_LIMIT_LENGTH, lengthLimit);
        for (int i = 0; i < argc; ++i) sqlite3_bind_value(statement, i + 1, argv[i]);
        if (sqlite3_step(statement) == SQLITE_ROW) {
            sqlite3_result_value(context, sqlite3_column_value(statement, 0));
        } else {
            const int code = sqlite3_extended_errcode(m_db);
            if (code == SQLITE_TOOBIG) sqlite3_result_error_toobig(context);
            else if (code == SQLITE_NOMEM) sqlite3_result_error_nomem(context);
            else sqlite3_result_error(context, sqlite3_errmsg(m_db), -1);
        }
        sqlite3_reset(statement);
        sqlite3_clear_bindings(statement);
    }

private:
    sqlite3_stmt* Statement(int argc)
    {
        if (!m_db && sqlite3_open(":memory:", &m_db) != SQLITE_OK) {
            sqlite3_close(m_db);
            m_db = nullptr;
            return nullptr;
        }
        auto& statement = m_statements[argc];
        if (statement) return statement;
        std::string sql = "SELECT " + m_name + "(";
        for (int i = 1; i <= argc; ++i) sql += (i > 1 ? ",?" : "?") + std::to_string(i);
        sql += ")";
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK) {
            sqlite3_finalize(statement);
            statement = nullptr;
        }
        return statement;
    }

    const std::string m_name;
    sqlite3* m_db = nullptr;
    std::map<int, sqlite3_stmt*> m_statements;
};

void BoundedPrintfFunction(sqlite3_context* context, int argc, sqlite3_value** argv)
{
    const int limit = sqlite3_limit(sqlite3_context_db_handle(context), SQLITE_LIMIT_LENGTH, -1);
    const char* format = argc > 0 ? reinterpret_cast<const char*>(sqlite3_value_text(argv[0])) : nullptr;
    if (format && FormatPaddingBytes(format, argv + 1, argc - 1) > limit) {
        sqlite3_result_error_toobig(context);
        return;
    }
    static_cast<CBuiltinPrintf*>(sqlite3_user_data(context))->Call(context, argc, argv, limit);
}

void DestroyBuiltin(void* builtin) { delete static_cast<CBuiltinPrintf*>(builtin); }

}  // namespace

int64_t FormatPaddingBytes(std::string_view format, sqlite3_value** args, int argCount)
{
    int used = 0;
    // SQLite reads a '*' as a 32-bit int and pads by its magnitude; the 64-bit magnitude is never less.
    const auto starValue = [&] {
        const int64_t value = used < argCount ? sqlite3_value_int64(args[used]) : 0;
        ++used;
        return value == INT64_MIN ? kSaturated : Saturating(value < 0 ? -value : value);
    };
    int64_t total = 0;
    size_t i = 0;
    while (i < format.size()) {
        if (format[i++] != '%') continue;
        for (bool done = false; !done && i < format.size();) {
            const char c = format[i];
            if (c == '*') {
                total = Saturating(total + starValue());
                ++i;
            } else if (c >= '0' && c <= '9') {
                int64_t number = 0;
                while (i < format.size() && format[i] >= '0' && format[i] <= '9')
                    number = Saturating(number * 10 + (format[i++] - '0'));
                total = Saturating(total + number);
            } else if (c == '.' || c == '-' || c == '+' || c == ' ' || c == '#' || c == '!' || c == ',' || c == 'l') {
                ++i;
            } else {
                // The conversion: all but "%%" and "%n" take an argument.
                if (c != '%' && c != 'n') ++used;
                ++i;
                done = true;
            }
        }
    }
    return total;
}

int RegisterBoundedPrintf(sqlite3* db)
{
    for (const char* name : {"printf", "format"}) {
        auto builtin = std::make_unique<CBuiltinPrintf>(name);
        const int rc = sqlite3_create_function_v2(db, name, -1, SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS,
                                                  builtin.get(), &BoundedPrintfFunction, nullptr, nullptr,
                                                  &DestroyBuiltin);
        // SQLite has called the destroy function itself when the registration failed.
        builtin.release();
        if (rc != SQLITE_OK) return rc;
    }
    return SQLITE_OK;
}
