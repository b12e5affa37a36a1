/*
 * Turns a list index into a resource id and fetches that id's picture from the shared catalogue.
 */
#include "ImageList.h"

#include "ImageCatalog.h"

QPixmap CatalogImageAt(const std::vector<int>& ids, int index)
{
    if (index < 0 || size_t(index) >= ids.size()) return {};
    return CImageCatalog::Instance().Get(ids[size_t(index)]);
}
