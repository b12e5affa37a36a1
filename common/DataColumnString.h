/*
 * Binds the shared cell logic to text cells. Loading a value leaves the cell's state alone, and a
 * new default reaches only rows added later.
 */
#pragma once
// A text column; optionally indexed by exact text.
#include "DataColumnTyped.h"

extern template class CDataColumnTyped<StringCell>;
extern template class CDataColumnNumeric<StringCell>;

class CDataColumnString final : public CDataColumnNumeric<StringCell>
{
public:
    CDataColumnString() = default;
    // A negative hint counts as 0.
    CDataColumnString(std::string name, int64_t rowHint) : CDataColumnNumeric(std::move(name), std::max<int64_t>(rowHint, 0)) {}

    void LoadString(std::string_view value, int64_t row) override { LoadValue(std::string(value), row); }
    void SetDefaultString(std::string_view value) override { m_default = value; }
    void CreateIndex() override { RebuildIndex(); }
};
