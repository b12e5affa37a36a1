/*
 * Orders blobs by their little-endian UTF-16 units, compared as numbers rather than byte by byte,
 * and sorts the array by that order.
 */
#include "BlobArray.h"

int CompareBlobs(const CBlob& a, const CBlob& b)
{
    std::string_view x = a.GetBytes(), y = b.GetBytes();
    size_t units = std::min(x.size(), y.size()) / 2;
    for (size_t i = 0; i < units; ++i)
    {
        auto unitX = static_cast<unsigned char>(x[2 * i]) | static_cast<unsigned char>(x[2 * i + 1]) << 8;
        auto unitY = static_cast<unsigned char>(y[2 * i]) | static_cast<unsigned char>(y[2 * i + 1]) << 8;
        if (unitX != unitY) return unitX < unitY ? -1 : 1;
    }
    if (x.size() / 2 != y.size() / 2) return x.size() / 2 < y.size() / 2 ? -1 : 1;
    return 0;
}

void CBlobArray::Sort(bool ascending)
{
    std::sort(begin(), end(), [ascending](const CBlob& a, const CBlob& b) {
        // Descending swaps the arguments instead of negating the result, so equal blobs still
        // count as not less, which std::sort requires.
        return ascending ? CompareBlobs(a, b) < 0 : CompareBlobs(b, a) < 0;
    });
}
