#pragma once
// The record of one SQL function (scalar, or aggregate with step and final) registered on a
// connection. SQLite copies what it needs, so the record may go once registered.
#include <sqlite3.h>

#include <string>

class CSqlConn;

class CSqlCreateFunction
{
public:
    using ScalarFunction = void (*)(sqlite3_context*, int, sqlite3_value**);
    using FinalFunction = void (*)(sqlite3_context*);

    CSqlCreateFunction() = default;
    virtual ~CSqlCreateFunction() = default;

    void Reset() { *this = CSqlCreateFunction(); }

    void SetName(std::string name) { m_name = std::move(name); }
    const std::string& GetName() const { return m_name; }
    // -1 lets SQLite pass any number of arguments.
    void SetArgCount(int count) { m_argCount = count; }
    int GetArgCount() const { return m_argCount; }
    void SetUserData(void* data) { m_userData = data; }
    void* GetUserData() const { return m_userData; }
    void SetFunction(ScalarFunction function) { m_function = function; }
    void SetStep(ScalarFunction step) { m_step = step; }
    void SetFinal(FinalFunction final) { m_final = final; }
    // SQLITE_INNOCUOUS for functions without side effects, SQLITE_DIRECTONLY for those that run
    // scripts, so schema objects cannot call them behind the caller's back.
    void SetFlags(int flags) { m_flags = flags; }
    int GetFlags() const { return m_flags; }

    // Registers (or replaces) the function on the connection; SQLite's result code.
    int Register(CSqlConn& conn) const;

private:
    std::string m_name;
    int m_argCount = 0;
    void* m_userData = nullptr;
    ScalarFunction m_function = nullptr;
    ScalarFunction m_step = nullptr;
    FinalFunction m_final = nullptr;
    int m_flags = 0;
};
