/*
 * Adds the seconds to the current OLE date as a fraction of a day: 43200 adds 0.5.
 */
#include "StoredTimestamp.h"

#include "SqlFunctionsDate.h"
#include "TimeEx.h"

int64_t StoredTimestampIn(int64_t seconds)
{
    return DateToTimestamp(GetCurrentOleDate() + static_cast<double>(seconds) / 86400.0);
}
