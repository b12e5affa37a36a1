#pragma once
// The row pictures of the module lists (bitmaps 159-162 of the row marks).
#include "ImageList.h"

// Own module, inherited and in use, inherited and not in use, inherited with own settings.
CImageList ModuleListImages();
// Parameter of an own module, one that takes the group's value, one of an inherited module with
// its own value.
CImageList ModuleParameterImages();
