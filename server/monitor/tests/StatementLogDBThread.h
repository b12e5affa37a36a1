#pragma once
// A database thread that keeps every statement its connection runs, with its values filled in and
// when it ended, so that a test can tell who read what and when.
#include "BVDB.h"
#include "DBThread.h"

#include <sqlite3.h>

#include <chrono>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class CStatementLogDBThread final : public CDBThread
{
public:
    std::vector<std::string> Statements()
    {
        std::lock_guard lock(m_mutex);
        return m_statements;
    }
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> TimedStatements()
    {
        std::lock_guard lock(m_mutex);
        std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> timed;
        for (size_t i = 0; i < m_statements.size(); ++i) timed.emplace_back(m_times[i], m_statements[i]);
        return timed;
    }

protected:
    int OpenDatabase() override
    {
        const int rc = CDBThread::OpenDatabase();
        if (CBVDB* conn = Connection(); conn && conn->GetHandle())
            sqlite3_trace_v2(conn->GetHandle(), SQLITE_TRACE_PROFILE, &Keep, this);
        return rc;
    }

private:
    static int Keep(unsigned, void* self, void* statement, void*)
    {
        char* text = sqlite3_expanded_sql(static_cast<sqlite3_stmt*>(statement));
        if (!text) return 0;
        auto& log = *static_cast<CStatementLogDBThread*>(self);
        {
            std::lock_guard lock(log.m_mutex);
            log.m_statements.emplace_back(text);
            log.m_times.push_back(std::chrono::steady_clock::now());
        }
        sqlite3_free(text);
        return 0;
    }

    std::mutex m_mutex;
    std::vector<std::string> m_statements;
    std::vector<std::chrono::steady_clock::time_point> m_times;
};
