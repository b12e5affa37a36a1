/*
 * Builds a combo box whose closed height comes from its font, not from the rectangle given.
 */
#include "ListBoxExItemList.h"

#include <QComboBox>

CListBoxExItemList::CListBoxExItemList(std::string text, QWidget* container, int id, const QRect& rect,
                                       const QFontMetrics& metrics)
    : CListBoxExControlItem(std::move(text))
{
    auto combo = std::make_unique<QComboBox>(container);
    combo->setObjectName(QString::number(id));
    // The font is set before the size hint is asked for, so that the hint measures the right text.
    combo->setFont(container->font());
    const int closed = std::max(metrics.height(), combo->sizeHint().height());
    combo->setGeometry(QRect(rect.topLeft(), QSize(rect.width(), closed)));
    Adopt(std::move(combo), rect);
}
