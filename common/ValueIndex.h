#pragma once
// A column's value index: each value present in the column mapped to the rows that hold it, in
// the order they joined. Every row stands once, in the list of its own value.
#include "TableRowArray.h"

#include <unordered_map>

template <class Key>
class CValueIndex
{
public:
    virtual ~CValueIndex() = default;

    // Adds row i under values[i] for every row, so each list is in ascending row order.
    template <class Values>
    void Build(const Values& values)
    {
        for (int64_t row = 0; row < values.GetSize(); ++row) Add(values.GetAt(row), row);
    }

    // The key's rows, or nullptr when the key has none.
    const CTableRowArray* Lookup(const Key& key) const
    {
        auto it = m_rows.find(key);
        return it == m_rows.end() ? nullptr : &it->second;
    }

    void Add(const Key& key, int64_t row) { m_rows[key].Add(static_cast<uint64_t>(row)); }

    void Remove(const Key& key, int64_t row)
    {
        auto it = m_rows.find(key);
        if (it == m_rows.end()) return;
        Unlist(it->second, row);
        ShiftRows(row, -1);
    }

    void ChangeValue(int64_t row, const Key& oldKey, const Key& newKey)
    {
        auto it = m_rows.find(oldKey);
        if (it != m_rows.end()) Unlist(it->second, row);
        Add(newKey, row);
    }

    // Adds delta to every entry above row, in every list.
    void ShiftRows(int64_t row, int64_t delta)
    {
        for (auto& [key, rows] : m_rows)
            for (uint64_t& entry : rows)
                if (static_cast<int64_t>(entry) > row) entry = static_cast<uint64_t>(static_cast<int64_t>(entry) + delta);
    }

    // Takes rows first..first+count-1, holding values[first..], out of the index and closes the gap.
    template <class Values>
    void RemoveRows(const Values& values, int64_t first, int64_t count)
    {
        for (int64_t row = first; row < first + count; ++row)
        {
            auto it = m_rows.find(values.GetAt(row));
            if (it != m_rows.end()) Unlist(it->second, row);
        }
        ShiftRows(first + count - 1, -count);
    }

    void RemoveAll() { m_rows.clear(); }

protected:
    explicit CValueIndex(size_t buckets) : m_rows(buckets) {}

private:
    static void Unlist(CTableRowArray& rows, int64_t row)
    {
        int64_t at = rows.Find(static_cast<uint64_t>(row));
        if (at >= 0) rows.RemoveAt(at);
    }

    std::unordered_map<Key, CTableRowArray> m_rows;
};
