/*
 * Keeps each item's id in a heap cell and uses the cell's address as the item's data, so a 64-bit
 * id also fits where intptr_t is narrower. Ids are found by looking that address up in the map,
 * not by dereferencing it.
 */
#include "VyxIndexedListControl.h"

intptr_t VyxIndexedListControl::NewCell(int64_t id)
{
    auto cell = std::make_unique<int64_t>(id);
    // Read before the move, which empties the local pointer; the heap address itself stays the
    // same.
    const auto key = reinterpret_cast<intptr_t>(cell.get());
    m_cells.emplace(key, std::move(cell));
    return key;
}

int VyxIndexedListControl::InsertItem(int index, const std::string& text, int64_t id)
{
    const intptr_t cell = NewCell(id);
    const int item = InsertDataItem(index, text, cell);
    // No item took the cell, so it would otherwise stay in the map.
    if (item < 0) m_cells.erase(cell);
    return item;
}

int VyxIndexedListControl::InsertImageItem(int index, const std::string& text, int64_t id, int image)
{
    const intptr_t cell = NewCell(id);
    const int item = InsertDataImageItem(index, text, cell, image);
    if (item < 0) m_cells.erase(cell);
    return item;
}

int64_t VyxIndexedListControl::GetItemId(int item) const
{
    const auto it = m_cells.find(GetItemData(item));
    return it == m_cells.end() ? 0 : *it->second;
}

void VyxIndexedListControl::GetSelectedIds(std::vector<int64_t>& ids) const
{
    for (const int item : GetSelectedItems()) ids.push_back(GetItemId(item));
}

void VyxIndexedListControl::GetAllIds(std::vector<int64_t>& ids) const
{
    for (int item = 0; item < GetItemCount(); ++item) ids.push_back(GetItemId(item));
}

bool VyxIndexedListControl::DeleteItem(int item)
{
    // Read first, because after the delete this row may hold the next item.
    const intptr_t cell = GetItemData(item);
    if (!VyxListControl::DeleteItem(item)) return false;
    m_cells.erase(cell);
    return true;
}

void VyxIndexedListControl::DeleteAllItems()
{
    m_cells.clear();
    VyxListControl::DeleteAllItems();
}
