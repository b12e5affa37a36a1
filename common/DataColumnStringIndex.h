#pragma once
// Exact-text (case-sensitive) index of a text column.
#include "ValueIndex.h"

#include <string>

class CDataColumnStringIndex : public CValueIndex<std::string>
{
public:
    explicit CDataColumnStringIndex(int64_t rowCount) : CValueIndex(rowCount > 0 ? size_t(rowCount) : 20) {}
};
