/*
 * Paints the plain row first, so a selected row keeps a one-pixel border of its background.
 */
#include "ListBoxExItemString.h"

void CListBoxExItemString::Draw(const CListBoxExDraw& record, const QFontMetrics&)
{
    Paint(record, background, RGB(0, 0, 0), false);
    if (record.selected) Paint(record, selectedBackground, textColor, true);
}
