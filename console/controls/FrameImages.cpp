/*
 * Registers painter functions with the shared image catalog, each under its id and with a nominal
 * size. Nothing is stored as a bitmap here: the functions draw from the size they are handed, so
 * the shapes follow it.
 */
#include "FrameImages.h"

#include "ImageCatalog.h"

#include <QPainter>

namespace {

void Dot(QPainter& painter, QSize size, QColor fill)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(fill.darker(160), 1));
    painter.setBrush(fill);
    // The dot is centred with a margin for its outline: at 16 by 16 the side is 12 and the offset
    // 2.
    const int side = std::min(size.width(), size.height()) - 4;
    painter.drawEllipse(QRect((size.width() - side) / 2, (size.height() - side) / 2, side, side));
}

}  // namespace

void RegisterFrameImages()
{
    CImageCatalog& images = CImageCatalog::Instance();
    images.Register(IDI_BUSY, QSize(16, 16), [](QPainter& p, QSize s) { Dot(p, s, QColor(220, 40, 30)); });
    images.Register(IDI_IDLE, QSize(16, 16), [](QPainter& p, QSize s) { Dot(p, s, QColor(40, 170, 60)); });
    images.Register(IDI_TRAY, QSize(11, 12), [](QPainter& p, QSize s) {
        p.fillRect(QRect(QPoint(0, 0), s), QColor(0, 90, 160));
        // At 11 by 12 the inner area is 7 by 7, leaving 2 pixels at the left, top and right and 3
        // at the bottom.
        p.fillRect(QRect(2, 2, s.width() - 4, s.height() - 5), QColor(200, 230, 255));
    });
    // Row marks: plain, inherited from a group, and two more for the pages.
    const std::pair<int, QColor> rows[] = {{IDB_ROW_PLAIN, QColor(0, 0, 0, 0)},
                                           {IDB_ROW_GROUP, QColor(0, 128, 192)},
                                           {IDB_ROW_THIRD, QColor(230, 160, 0)},
                                           {IDB_ROW_FOURTH, QColor(160, 160, 160)}};
    for (const auto& [id, color] : rows) {
        // The function gets its own copy of the colour, since the table is gone once registration
        // returns.
        const QColor fill = color;
        images.Register(id, QSize(20, 20), [fill](QPainter& p, QSize s) {
            // The plain mark is registered like the others but paints nothing, so its rows keep an
            // empty picture of the same size.
            if (fill.alpha() == 0) return;
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(fill);
            p.setPen(Qt::NoPen);
            p.drawRoundedRect(QRect(5, 5, s.width() - 10, s.height() - 10), 2, 2);
        });
    }
}
