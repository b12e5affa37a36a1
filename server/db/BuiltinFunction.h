#pragma once
// SQLite's own function of a name, reached through a private in-memory connection: once the name
// is overridden on the server's connection, the built-in is no longer callable there. The
// overriding function checks its arguments and hands the call on here.
#include <sqlite3.h>

#include <functional>
#include <map>
#include <string>

class CBuiltinFunction
{
public:
    // True when the calling statement is to end before another call runs.
    using StopCheck = std::function<bool()>;

    CBuiltinFunction(std::string name, StopCheck mustStop) : m_name(std::move(name)), m_mustStop(std::move(mustStop)) {}
    ~CBuiltinFunction();
    CBuiltinFunction(const CBuiltinFunction&) = delete;
    CBuiltinFunction& operator=(const CBuiltinFunction&) = delete;

    const std::string& Name() const { return m_name; }
    const StopCheck& MustStop() const { return m_mustStop; }
    // Ends the call as interrupted (SQLITE_INTERRUPT) when the statement is to stop; true then.
    bool Stopped(sqlite3_context* context) const;
    // Calls the built-in with the arguments under the calling connection's value and pattern
    // length limits and sets its result or error on the context.
    void Call(sqlite3_context* context, int argc, sqlite3_value** argv);

    // sqlite3_create_function_v2's destroy callback for a CBuiltinFunction user data.
    static void Destroy(void* builtin);
    // Overrides the name on the connection for argCount arguments with `function`, whose user data
    // is a new CBuiltinFunction of the name.
    static int Override(sqlite3* db, const char* name, int argCount,
                        void (*function)(sqlite3_context*, int, sqlite3_value**), StopCheck mustStop);

private:
    sqlite3_stmt* Statement(int argc);

    const std::string m_name;
    const StopCheck m_mustStop;
    sqlite3* m_db = nullptr;
    std::map<int, sqlite3_stmt*> m_statements;
};
