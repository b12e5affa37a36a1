/*
 * The row is as large as its caption's extent, as there is no control to make room for.
 */
#pragma once
// A caption row without a control.
#include "ListBoxExItem.h"

class CListBoxExItemString : public CListBoxExItem
{
public:
    using CListBoxExItem::CListBoxExItem;
    void Draw(const CListBoxExDraw& record, const QFontMetrics& metrics) override;
    QSize Measure(const QFontMetrics& metrics) const override { return GetCaptionExtent(metrics); }
};
