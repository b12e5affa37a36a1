#pragma once
// A database thread that counts the statements its connections run, the writer's and those of the
// readers beside it. Callers' requests reach a connection by messages to the thread or through the
// reader pool, not through ExecuteQuery, so the count is taken from SQLite itself: one profile
// callback as each statement ends (those run inside functions included, triggers not).
#include "BVDB.h"
#include "DBThread.h"

#include <sqlite3.h>

#include <atomic>
#include <cstdint>
#include <memory>

class CCountingDBThread final : public CDBThread
{
public:
    std::atomic<uint64_t> statements{0};

protected:
    std::unique_ptr<CBVDB> CreateConnection() override { return std::make_unique<CountingConnection>(statements); }

private:
    // Every connection of the thread, writer or reader, registers its functions as it opens.
    class CountingConnection final : public CBVDB
    {
    public:
        explicit CountingConnection(std::atomic<uint64_t>& counter) : m_counter(counter) {}

    protected:
        void RegisterFunctions() override
        {
            CBVDB::RegisterFunctions();
            sqlite3_trace_v2(GetHandle(), SQLITE_TRACE_PROFILE, &CountStatement, &m_counter);
        }

    private:
        std::atomic<uint64_t>& m_counter;
    };

    static int CountStatement(unsigned, void* counter, void*, void*)
    {
        ++*static_cast<std::atomic<uint64_t>*>(counter);
        return 0;
    }
};
