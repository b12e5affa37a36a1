#pragma once
// A list whose items each carry a 64-bit object id, held in a cell the control owns as long as
// its item lives.
#include "VyxListControl.h"

#include <cstdint>
#include <map>
#include <memory>

class VyxIndexedListControl : public VyxListControl
{
    Q_OBJECT
public:
    using VyxListControl::VyxListControl;

    int InsertItem(int index, const std::string& text, int64_t id);
    int InsertImageItem(int index, const std::string& text, int64_t id, int image);
    int AddItem(const std::string& text, int64_t id) { return InsertItem(GetItemCount(), text, id); }
    int64_t GetItemId(int item) const;
    void GetSelectedIds(std::vector<int64_t>& ids) const;
    void GetAllIds(std::vector<int64_t>& ids) const;
    bool DeleteItem(int item) override;
    void DeleteAllItems() override;
    size_t GetCellCount() const { return m_cells.size(); }

private:
    intptr_t NewCell(int64_t id);
    std::map<intptr_t, std::unique_ptr<int64_t>> m_cells;
};
