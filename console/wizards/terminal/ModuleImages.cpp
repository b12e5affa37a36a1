/*
 * Builds the 20 x 20 image lists for module and parameter rows, registering the frame images first
 * if needed.
 */
#include "ModuleImages.h"

#include "FrameImages.h"
#include "ImageCatalog.h"
#include "ViewsIds.h"

namespace {

void RegisterRowImages()
{
    // One picture stands for the whole set: if it is present, nothing is registered.
    if (!CImageCatalog::Instance().Has(IDB_ROW_GROUP)) RegisterFrameImages();
}

}  // namespace

CImageList ModuleListImages()
{
    RegisterRowImages();
    // Order matters: IDB_ROW_THIRD is at position 3 here but at 2 in the parameter list.
    return CImageList{{IDB_ROW_PLAIN, IDB_ROW_GROUP, IDB_ROW_FOURTH, IDB_ROW_THIRD}, QSize(20, 20)};
}

CImageList ModuleParameterImages()
{
    RegisterRowImages();
    return CImageList{{IDB_ROW_PLAIN, IDB_ROW_GROUP, IDB_ROW_THIRD}, QSize(20, 20)};
}
