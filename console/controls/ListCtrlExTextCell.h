#pragma once
// A cell that shows its item's sub-item text, kept by the list.
#include "ListCtrlExCell.h"

#include <string>

class CListCtrlExTextCell : public CListCtrlExCell
{
public:
    using CListCtrlExCell::CListCtrlExCell;
    void Draw(const CDrawItemRecord& record) override;
    virtual void DrawText(int item, QPainter& painter, COLORREF text, COLORREF background, const QRect& rect);
};
