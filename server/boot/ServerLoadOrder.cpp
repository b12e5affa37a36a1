/*
 * Orders server ids by load with a bubble sort whose comparison puts loads of 0 or more ahead of
 * the negative markers. The preference list breaks ties and cannot override a difference in load.
 */
#include "ServerLoadOrder.h"

#include "DataTable.h"

namespace {

double LoadOf(const CDataTable& loads, int64_t serverId)
{
    return loads.LookupDoubleByInt64("ServerId", serverId, "Load");
}

bool PreferenceSwaps(const CTableIdArray& preference, int64_t first, int64_t second)
{
    const int64_t pa = preference.Find(first);
    const int64_t pb = preference.Find(second);
    // With preference 5, 3 the pair (3, 5) swaps, as position 1 is behind position 0; an unlisted
    // first id gives way to a listed second one.
    if (pa == -1) return pb != -1;
    return pb != -1 && pa > pb;
}

}  // namespace

double CompareServerLoad(const CDataTable& loads, int64_t a, int64_t b)
{
    const double la = LoadOf(loads, a);
    const double lb = LoadOf(loads, b);
    if (la >= 0 && lb >= 0) return la - lb;
    if (la >= 0) return -1;
    if (lb >= 0) return 1;
    // Both loads are negative here and the larger goes first: -2 against -1 gives 1, so -1 moves
    // ahead.
    if (lb > la) return 1;
    if (la > lb) return -1;
    return 0;
}

void SortServerIdsByLoad(const CDataTable& loads, CTableIdArray& ids, const CTableIdArray* preference)
{
    const int64_t n = ids.GetSize();
    for (int64_t pass = 0; pass < n; ++pass)
    {
        for (int64_t j = 0; j + 1 < n; ++j)
        {
            const int64_t first = ids.GetAt(j);
            const int64_t second = ids.GetAt(j + 1);
            const double order = CompareServerLoad(loads, first, second);
            const bool swap = order > 0 || (order == 0 && preference && PreferenceSwaps(*preference, first, second));
            if (!swap) continue;
            ids.SetAt(j, second);
            ids.SetAt(j + 1, first);
        }
    }
}

CTableIdArray LoadOrderedServerIds(const CDataTable& loads, CTableIdArray ids, const CTableIdArray* preference)
{
    SortServerIdsByLoad(loads, ids, preference);
    return ids;
}
