/*
 * Stores blob writes and passes both blob searches to the shared value search.
 */
#include "DataColumnBlob.h"

template class CDataColumnTyped<BlobCell>;

void CDataColumnBlob::SetBlob(const CBlob& value, int64_t row)
{
    // Has to precede SetAt, which overwrites the blob the cell held.
    KeepOriginal(row);
    m_values.SetAt(row, value);
    RaiseCellState(row, StateModified);
}

void CDataColumnBlob::FindRowsInBlob(const CBlob& key, const CTableRowArray& rows, CTableRowArray& out, int64_t max) const
{
    FindValueIn(key, rows, out, max);
}

void CDataColumnBlob::FindRowsBlob(const CBlob& key, CTableRowArray& out, int64_t max) const
{
    FindValue(key, out, max);
}
