/*
 * Draws the arrow pictures on first use and serves them from the shared image catalog as button
 * icons.
 */
#include "ArrowIcons.h"

#include "ImageCatalog.h"

#include <QPainter>
#include <QPolygonF>
#include <QPushButton>

namespace {

void RegisterArrows(CImageCatalog& catalog)
{
    // Each arrow as a triangle pointing its way, drawn in the centre.
    const std::pair<int, QPolygonF> arrows[] = {
        {315, QPolygonF({QPointF(8, 11), QPointF(24, 11), QPointF(16, 22)})},
        {316, QPolygonF({QPointF(8, 21), QPointF(24, 21), QPointF(16, 10)})},
        {317, QPolygonF({QPointF(21, 8), QPointF(21, 24), QPointF(10, 16)})},
        {318, QPolygonF({QPointF(11, 8), QPointF(11, 24), QPointF(22, 16)})},
    };
    // The shape is copied into the drawing function, which outlives the local array. Naming the
    // copy is needed because C++17 lambdas cannot capture a structured binding directly.
    for (const auto& [id, shape] : arrows)
        catalog.Register(id, QSize(32, 32), [shape = shape](QPainter& painter, QSize) {
            painter.setRenderHint(QPainter::Antialiasing);
            painter.setPen(QPen(QColor(0, 60, 140), 1));
            painter.setBrush(QColor(40, 110, 200));
            painter.drawPolygon(shape);
        });
}

} // namespace

QIcon ArrowIcon(int id)
{
    CImageCatalog& catalog = CImageCatalog::Instance();
    // One missing id registers the whole set, so the later arrows are found ready.
    if (!catalog.Has(id)) RegisterArrows(catalog);
    return QIcon(catalog.Get(id));
}

void SetArrowIcon(QPushButton& button, int id)
{
    button.setIcon(ArrowIcon(id));
    button.setText("");
    button.setIconSize(QSize(32, 32));
}
