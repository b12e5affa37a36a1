#include "StatementMemory.h"

#include <sqlite3.h>

#include <algorithm>
#include <atomic>

namespace {

sqlite3_mem_methods g_sqliteAllocator{};
thread_local MemoryBudget* t_sqliteBudget = nullptr;
// What the budgets set now have counted, together.
std::atomic<int64_t> g_sharedUsed{0};
std::atomic<int64_t> g_sharedLimit{0};

// Counts `bytes` against the thread's budget and the shared bound before they are allocated; false,
// with nothing counted, when either refuses them.
bool Reserve(MemoryBudget& budget, int64_t bytes)
{
    if (budget.used + bytes > budget.limit) {
        budget.exceeded = true;
        return false;
    }
    const int64_t together = g_sharedUsed.fetch_add(bytes, std::memory_order_relaxed) + bytes;
    const int64_t limit = g_sharedLimit.load(std::memory_order_relaxed);
    if (limit > 0 && together > limit) {
        g_sharedUsed.fetch_sub(bytes, std::memory_order_relaxed);
        budget.exceeded = budget.exceededShared = true;
        return false;
    }
    return true;
}

// After the allocation: what it took in fact, `reserved` having been counted before.
void Settle(MemoryBudget& budget, int64_t reserved, int64_t taken)
{
    budget.used += taken;
    g_sharedUsed.fetch_add(taken - reserved, std::memory_order_relaxed);
}

void* CountedMalloc(int bytes)
{
    MemoryBudget* budget = t_sqliteBudget;
    if (budget && !Reserve(*budget, bytes)) return nullptr;
    void* memory = g_sqliteAllocator.xMalloc(bytes);
    if (budget) Settle(*budget, bytes, memory ? g_sqliteAllocator.xSize(memory) : 0);
    return memory;
}

void CountedFree(void* memory)
{
    if (memory && t_sqliteBudget) Settle(*t_sqliteBudget, 0, -int64_t(g_sqliteAllocator.xSize(memory)));
    g_sqliteAllocator.xFree(memory);
}

void* CountedRealloc(void* memory, int bytes)
{
    MemoryBudget* budget = t_sqliteBudget;
    const int before = memory ? g_sqliteAllocator.xSize(memory) : 0;
    const int64_t growth = std::max(0, bytes - before);
    if (budget && !Reserve(*budget, growth)) return nullptr;
    void* moved = g_sqliteAllocator.xRealloc(memory, bytes);
    if (budget) Settle(*budget, growth, moved ? g_sqliteAllocator.xSize(moved) - before : 0);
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
    if (t_sqliteBudget) g_sharedUsed.fetch_sub(t_sqliteBudget->used, std::memory_order_relaxed);
    t_sqliteBudget = g_budgetsCounted ? budget : nullptr;
    return g_budgetsCounted;
}

void SetSharedMemoryLimit(int64_t bytes) { g_sharedLimit.store(bytes, std::memory_order_relaxed); }
