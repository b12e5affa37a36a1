/*
 * Adapts the shared numeric column to doubles by adding the load setter and the typed defaults.
 */
#pragma once
// A double column.
#include "DataColumnTyped.h"

// The matching instantiation is in DataColumnDouble.cpp; without it these templates would fail to
// link.
extern template class CDataColumnTyped<DoubleCell>;
extern template class CDataColumnNumeric<DoubleCell>;

class CDataColumnDouble final : public CDataColumnNumeric<DoubleCell>
{
public:
    CDataColumnDouble() = default;
    // A negative hint counts as 0.
    CDataColumnDouble(std::string name, int64_t rowHint) : CDataColumnNumeric(std::move(name), std::max<int64_t>(rowHint, 0)) {}

    void LoadDouble(double value, int64_t row) override { LoadValue(value, row); }
    void SetDefaultInt(int value) override { m_default = value; }
    // Beyond 2^53 the default may be rounded.
    void SetDefaultInt64(int64_t value) override { m_default = static_cast<double>(value); }
    void SetDefaultDouble(double value) override { m_default = value; }
};
