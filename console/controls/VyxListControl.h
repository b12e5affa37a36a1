#pragma once
// A list that widens its columns to fit the texts put into it, inserts items with text, image and
// data in one call, collects and deletes selected items, moves them one place up or down, and
// can relay the mouse's hover and leave to an owner window (as signals, the hover position in
// the owner's coordinates).
#include "ListCtrl.h"
#include "TimerHost.h"

#include <vector>

class VyxListControl : public CListCtrl, private CTimerHost
{
    Q_OBJECT
public:
    explicit VyxListControl(QWidget* parent = nullptr);

    int InsertItem(int index, const std::string& text);
    int InsertImageItem(int index, const std::string& text, int image);
    int InsertDataItem(int index, const std::string& text, intptr_t data);
    int InsertDataImageItem(int index, const std::string& text, intptr_t data, int image);
    int AddItem(const std::string& text, intptr_t data);
    // False when the data runs out before the strings; the strings before stay added.
    bool AddItems(const std::vector<std::string>& texts, const std::vector<intptr_t>* data = nullptr);
    bool SetItemText(int item, int subItem, const std::string& text);
    using CListCtrl::GetItemText;
    std::string GetItemText(int item) const { return CListCtrl::GetItemText(item, 0); }
    void GetAllTexts(std::vector<std::string>& texts) const;
    int GetSelectedItem() const;
    void GetAllItemData(std::vector<intptr_t>& data) const;
    void GetSelectedItemData(std::vector<intptr_t>& data) const;
    void DeleteSelectedItems();
    void DeleteAllColumns();
    void AutoSizeColumn(int column, const std::string& text);
    void AutoSizeColumnToItems(int column);
    const CImageList* SetImageList(const CImageList* images);
    void MoveSelectedUp();
    void MoveSelectedDown();
    void SetHoverRelay(QWidget* owner, bool relay);
    void SetHoverTime(int milliseconds) { m_hoverTime = milliseconds; }

signals:
    // WM_MOUSEHOVER and WM_MOUSELEAVE as the owner receives them.
    void mouseHover(QPoint ownerPosition);
    void mouseLeave();

protected:
    bool viewportEvent(QEvent* event) override;

private:
    int InsertWithRule(unsigned mask, int index, const std::string& text, int image, intptr_t data);
    void MoveSelected(int step);
    void OnTimer(int id) override;

    bool m_autoFit = true;
    bool m_relay = false;
    QWidget* m_owner = nullptr;
    int m_hoverTime = 500;
    QPoint m_lastHover{0, 0};
    QPoint m_mouse;
};
