#pragma once
// A database thread that counts the statements its connection runs. Callers' requests reach the
// connection by messages to the thread, not through ExecuteQuery, so the count is taken from SQLite
// itself: one profile callback as each statement ends (those run inside functions included,
// triggers not).
#include "BVDB.h"
#include "DBThread.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>

class CCountingDBThread final : public CDBThread
{
public:
    std::atomic<uint64_t> statements{0};

protected:
    int OpenDatabase() override
    {
        const int rc = CDBThread::OpenDatabase();
        if (CBVDB* conn = Connection(); conn && conn->GetHandle())
            sqlite3_trace_v2(conn->GetHandle(), SQLITE_TRACE_PROFILE, &CountStatement, &statements);
        return rc;
    }

private:
    static int CountStatement(unsigned, void* counter, void*, void*)
    {
        ++*static_cast<std::atomic<uint64_t>*>(counter);
        return 0;
    }
};
