/*
 * Turns duplicates off before splitting, so the rule already holds while the list fills.
 */
#include "DistinctList.h"

CStringArrayEx SplitDistinctList(const std::string& text)
{
    CStringArrayEx list;
    list.SetAllowDuplicates(false);
    list.Split(text);
    return list;
}
