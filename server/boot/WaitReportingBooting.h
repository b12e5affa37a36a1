#pragma once
// The pause of a boot session: in steps of at most 5 s it keeps the terminal's boot status
// "Booting" alive (each write valid 10 s). Ends early when the server stops or `stopping` says so;
// false then.
#include <cstdint>
#include <functional>

class CDBThread;

// Sleeps unless the server stops or `stopping` says so first; false then.
bool SleepUnlessStopped(int milliseconds, const std::function<bool()>& stopping);

bool WaitReportingBooting(CDBThread& db, int64_t terminalId, int milliseconds, const std::function<bool()>& stopping);
