#include "StatementMemory.h"

#include <sqlite3.h>

namespace {

sqlite3_mem_methods g_sqliteAllocator{};
thread_local MemoryBudget* t_sqliteBudget = nullptr;

void* CountedMalloc(int bytes)
{
    MemoryBudget* budget = t_sqliteBudget;
    if (budget && budget->used + bytes > budget->limit) {
        budget->exceeded = true;
        return nullptr;
    }
    void* memory = g_sqliteAllocator.xMalloc(bytes);
    if (memory && budget) budget->used += g_sqliteAllocator.xSize(memory);
    return memory;
}

void CountedFree(void* memory)
{
    if (memory && t_sqliteBudget) t_sqliteBudget->used -= g_sqliteAllocator.xSize(memory);
    g_sqliteAllocator.xFree(memory);
}

void* CountedRealloc(void* memory, int bytes)
{
    MemoryBudget* budget = t_sqliteBudget;
    const int before = memory ? g_sqliteAllocator.xSize(memory) : 0;
    if (budget && bytes > before && budget->used + (bytes - before) > budget->limit) {
        budget->exceeded = true;
        return nullptr;
    }
    void* moved = g_sqliteAllocator.xRealloc(memory, bytes);
    if (moved && budget) budget->used += g_sqliteAllocator.xSize(moved) - before;
    return moved;
}

int CountedSize(void* memory) { return g_sqliteAllocator.xSize(memory); }
int CountedRoundup(int bytes) { return g_sqliteAllocator.xRoundup(bytes); }
int CountedInit(void*) { return g_sqliteAllocator.xInit(g_sqliteAllocator.pAppData); }
void CountedShutdown(void*) { g_sqliteAllocator.xShutdown(g_sqliteAllocator.pAppData); }

// Before anything of the process uses SQLite: its allocator can only be set up before then.
bool InstallCounting()
{
    if (sqlite3_config(SQLITE_CONFIG_GETMALLOC, &g_sqliteAllocator) != SQLITE_OK) return false;
    static sqlite3_mem_methods counting{&CountedMalloc, &CountedFree, &CountedRealloc, &CountedSize, &CountedRoundup, &CountedInit, &CountedShutdown, nullptr};
    return sqlite3_config(SQLITE_CONFIG_MALLOC, &counting) == SQLITE_OK;
}

const bool g_budgetsCounted = InstallCounting();

}  // namespace

bool SetThreadMemoryBudget(MemoryBudget* budget)
{
    t_sqliteBudget = g_budgetsCounted ? budget : nullptr;
    return g_budgetsCounted;
}
