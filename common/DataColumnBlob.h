#pragma once
// A blob column. New rows hold a null blob; writes mark the cell without comparing.
#include "DataColumnTyped.h"

extern template class CDataColumnTyped<BlobCell>;

class CDataColumnBlob final : public CDataColumnTyped<BlobCell>
{
public:
    CDataColumnBlob() = default;
    CDataColumnBlob(std::string name, int64_t rowHint) : CDataColumnTyped(std::move(name), std::max<int64_t>(rowHint, 0)) {}

    CBlob GetBlob(int64_t row) const override { return m_values.GetAt(row); }
    void SetString(std::string_view value, int64_t row) override { SetBlob(CBlob::FromText(value), row); }
    void SetBlob(const CBlob& value, int64_t row) override;
    void LoadBlob(const CBlob& value, int64_t row) override { LoadValue(value, row); }

    // Blobs match when their texts (read as NUL-terminated UTF-16) are equal.
    void FindRowsInBlob(const CBlob& key, const CTableRowArray& rows, CTableRowArray& out, int64_t max) const override;
    void FindRowsBlob(const CBlob& key, CTableRowArray& out, int64_t max) const override;
};
