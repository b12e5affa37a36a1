#pragma once
// Blob references: the storage of blob columns. Copies share the bytes.
#include "Blob.h"
#include "TypedArray.h"

class CBlobArray : public CTypedArray<CBlob>
{
public:
    // Orders by the contents read as UTF-16 code units, then the shorter first; null and empty
    // blobs are equal and come before any other.
    void Sort(bool ascending);
};

// <0, 0 or >0 as a sorts before, with or after b in the order of CBlobArray::Sort.
int CompareBlobs(const CBlob& a, const CBlob& b);
