/*
 * Searches the items as a ring that starts just after the given index, so repeated calls with the
 * last result step through the matches.
 */
#include "ComboSearch.h"

#include "QtText.h"

#include <QComboBox>

int FindStringPrefix(const QComboBox& combo, int startAfter, const std::string& prefix)
{
    const int count = combo.count();
    if (count == 0) return CB_ERR;
    const QString wanted = ToQ(prefix);
    // With five items and a start of 3 the order is 4, 0, 1, 2, 3, so the start item itself is
    // tried last. A start of 4 gives 5, which the remainder turns into 0.
    const int first = startAfter < 0 || startAfter >= count ? 0 : startAfter + 1;
    for (int step = 0; step < count; ++step) {
        const int index = (first + step) % count;
        if (combo.itemText(index).startsWith(wanted, Qt::CaseInsensitive)) return index;
    }
    return CB_ERR;
}

int SelectString(QComboBox& combo, int startAfter, const std::string& prefix)
{
    const int index = FindStringPrefix(combo, startAfter, prefix);
    // The test is needed because CB_ERR is -1, which setCurrentIndex takes as clearing the
    // selection.
    if (index != CB_ERR) combo.setCurrentIndex(index);
    return index;
}
