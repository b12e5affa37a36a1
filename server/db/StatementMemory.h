#pragma once
// What SQLite allocates for one statement run of a caller without the administer right: a few
// hundred bytes of statement can make it build gigabytes (each use of a common table expression
// copies the ones it names), which no limit of SQLite's own bounds. While a budget is set on a
// thread, SQLite's allocations there count against it, and one past it fails (SQLITE_NOMEM).
// Every budget set at a time also counts against one shared bound, so that many such runs at once
// (on the writer, the readers and the history database's) cannot take many budgets' worth.
#include <cstdint>

struct MemoryBudget
{
    int64_t limit = 0;
    // Allocated less freed while the budget is set; frees of older memory make it smaller.
    int64_t used = 0;
    // An allocation was refused.
    bool exceeded = false;
    // ... because the budgets set at the time would together have passed the shared bound.
    bool exceededShared = false;
};

// This thread's budget from now on; null for none. What the budget set before counted goes back
// to the shared bound. False when SQLite was set up before the budgets could be put in place
// (nothing is then counted).
bool SetThreadMemoryBudget(MemoryBudget* budget);

// The most all budgets set at one time may use together; 0 for no such bound.
void SetSharedMemoryLimit(int64_t bytes);
