#pragma once
// A caption row with an edit box, at least as tall as the caption's text and its frame.
#include "ListBoxExItem.h"

class CListBoxExItemEdit : public CListBoxExControlItem
{
public:
    // The edit is a child of the container, its id the row's index.
    CListBoxExItemEdit(std::string caption, QWidget* container, int id, const QRect& rect, const QFontMetrics& metrics);
};
