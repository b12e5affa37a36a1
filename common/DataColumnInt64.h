/*
 * Adapts the shared numeric column to 64-bit integers and opens its index to callers: CreateIndex
 * rebuilds it, and HasIndex tests whether m_index is set.
 */
#pragma once
// A signed 64-bit integer column; optionally indexed.
#include "DataColumnTyped.h"

extern template class CDataColumnTyped<Int64Cell>;
extern template class CDataColumnNumeric<Int64Cell>;

class CDataColumnInt64 final : public CDataColumnNumeric<Int64Cell>
{
public:
    CDataColumnInt64() = default;
    // A negative hint counts as 0.
    CDataColumnInt64(std::string name, int64_t rowHint) : CDataColumnNumeric(std::move(name), std::max<int64_t>(rowHint, 0)) {}

    void LoadInt64(int64_t value, int64_t row) override { LoadValue(value, row); }
    // Widening keeps the sign, so -1 stays -1.
    void SetDefaultInt(int value) override { m_default = value; }
    void SetDefaultInt64(int64_t value) override { m_default = value; }
    void CreateIndex() override { RebuildIndex(); }
    bool HasIndex() const override { return m_index != nullptr; }
};
