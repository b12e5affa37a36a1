#pragma once
// Image lists: the pictures of the image catalogue by index, as lists and trees address them.
#include <QPixmap>
#include <QSize>

#include <vector>

// The catalogue's picture for the index into the resource ids; null outside the list.
QPixmap CatalogImageAt(const std::vector<int>& ids, int index);

// A small image list, all of one size.
struct CImageList
{
    std::vector<int> ids;
    QSize size{16, 16};
    QPixmap Get(int index) const { return CatalogImageAt(ids, index); }
};
