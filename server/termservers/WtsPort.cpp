/*
 * Turns a WtsFunction into its exported name by using the enumerator's value as an index, so the
 * table must keep the enum's order.
 */
#include "WtsPort.h"

const char* WtsFunctionName(WtsFunction function)
{
    static const char* const names[kWtsFunctionCount] = {
        "WTSEnumerateSessionsA", "WTSFreeMemory",          "WTSQuerySessionInformationA", "WTSLogoffSession",
        "WTSDisconnectSession",  "WTSOpenServerA",         "WTSCloseServer",              "WTSEnumerateProcessesA",
        "WTSSendMessageA",       "WTSEnumerateServersA",   "WTSTerminateProcess"};
    return names[static_cast<int>(function)];
}
