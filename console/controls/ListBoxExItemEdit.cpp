/*
 * Builds the edit box at its final size before handing it over, as Adopt takes the size from it.
 */
#include "ListBoxExItemEdit.h"

#include <QLineEdit>

namespace {
// SM_CYEDGE: the edit's sunken frame on each side.
constexpr int kEdge = 2;
}  // namespace

CListBoxExItemEdit::CListBoxExItemEdit(std::string text, QWidget* container, int id, const QRect& rect,
                                       const QFontMetrics& metrics)
    : CListBoxExControlItem(std::move(text))
{
    m_insetSelection = false;
    auto edit = std::make_unique<QLineEdit>(container);
    edit->setObjectName(QString::number(id));
    const int least = metrics.height() + 2 * kEdge + 4;
    QRect placed = rect;
    // With text 16 high the least is 24: a rectangle of 20 grows to 28, one of 30 stays.
    if (rect.height() - 2 * kEdge < least) placed.setHeight(least + 2 * kEdge);
    edit->setGeometry(placed);
    Adopt(std::move(edit), rect);
}
