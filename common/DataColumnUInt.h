/*
 * Binds the shared cell logic to unsigned 32-bit cells. Signed defaults pass through the cell's
 * own conversions, and loading a value leaves the cell's state alone.
 */
#pragma once
// An unsigned 32-bit integer column.
#include "DataColumnTyped.h"

extern template class CDataColumnTyped<UIntCell>;
extern template class CDataColumnNumeric<UIntCell>;

class CDataColumnUInt final : public CDataColumnNumeric<UIntCell>
{
public:
    CDataColumnUInt() = default;
    // A negative hint counts as 0.
    CDataColumnUInt(std::string name, int64_t rowHint) : CDataColumnNumeric(std::move(name), std::max<int64_t>(rowHint, 0)) {}

    void LoadUInt(uint32_t value, int64_t row) override { LoadValue(value, row); }
    void SetDefaultInt(int value) override { m_default = UIntCell::FromInt(value); }
    void SetDefaultInt64(int64_t value) override { m_default = UIntCell::FromInt64(value); }
};
