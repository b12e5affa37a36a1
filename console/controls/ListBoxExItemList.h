#pragma once
// A caption row with a drop-down list.
#include "ListBoxExItem.h"

class CListBoxExItemList : public CListBoxExControlItem
{
public:
    // The combo box is a child of the container, its id the row's index; closed, it is as tall
    // as its text needs (the rectangle's height is the drop-down's).
    CListBoxExItemList(std::string caption, QWidget* container, int id, const QRect& rect, const QFontMetrics& metrics);
};
