#pragma once
// The console's pictures by resource id, each drawn in code at its own size. Each part of the
// console registers the ids it uses.
#include <QPixmap>
#include <QSize>

#include <functional>
#include <map>

class QPainter;

class CImageCatalog
{
public:
    using Painter = std::function<void(QPainter& painter, QSize size)>;

    static CImageCatalog& Instance();
    void Register(int id, QSize size, Painter paint);
    bool Has(int id) const { return m_images.count(id) != 0; }
    // A null pixmap for an id nobody registered.
    QPixmap Get(int id);

private:
    struct Image
    {
        QSize size;
        Painter paint;
        QPixmap drawn;
    };
    std::map<int, Image> m_images;
};
