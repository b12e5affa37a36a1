/*
 * Hands out one process-wide flag, created false at first use.
 */
#include "ServerStop.h"

std::atomic<bool>& ServerStopFlag()
{
    static std::atomic<bool> flag{false};
    return flag;
}
