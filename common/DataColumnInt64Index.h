#pragma once
// Index of a 64-bit integer column; its table is sized from the row count.
#include "ValueIndex.h"

class CDataColumnInt64Index : public CValueIndex<int64_t>
{
public:
    explicit CDataColumnInt64Index(int64_t rowCount) : CValueIndex(BucketCount(rowCount)) {}

private:
    static size_t BucketCount(int64_t rowCount);
};
