/*
 * Stores a paint function for each id and runs it at the first Get, keeping the pixmap for later
 * calls.
 */
#include "ImageCatalog.h"

#include <QPainter>

CImageCatalog& CImageCatalog::Instance()
{
    static CImageCatalog catalog;
    return catalog;
}

// Registering an id again drops its drawn pixmap, so the next Get uses the new painter.
void CImageCatalog::Register(int id, QSize size, Painter paint) { m_images[id] = Image{size, std::move(paint), {}}; }

QPixmap CImageCatalog::Get(int id)
{
    const auto it = m_images.find(id);
    if (it == m_images.end()) return {};
    Image& image = it->second;
    if (image.drawn.isNull()) {
        image.drawn = QPixmap(image.size);
        // A new pixmap has undefined content, so it is cleared before painting.
        image.drawn.fill(Qt::transparent);
        QPainter painter(&image.drawn);
        image.paint(painter, image.size);
    }
    return image.drawn;
}
