#pragma once
// The console's list-view control: a flat tree view over a list model of items with a text and an
// image per column and a pointer-size item data, in report view (with a header) or list view
// (without). Owner-drawn lists draw their cells through DrawCell, which the list's delegate calls.
// An owner-data list holds only its item count and asks GetDisplayText and GetDisplayImage.
#include "ImageList.h"
#include "QtText.h"

#include <QTreeView>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CListModel;
class QStyleOptionViewItem;

// Item-info masks.
constexpr unsigned LVIF_TEXT = 0x1;
constexpr unsigned LVIF_IMAGE = 0x2;
constexpr unsigned LVIF_PARAM = 0x4;
constexpr unsigned LVIF_STATE = 0x8;
constexpr unsigned LVIS_SELECTED = 0x2;
// Column formats (the header's HDF_ alignment has the same values).
constexpr int LVCFMT_LEFT = 0;
constexpr int LVCFMT_RIGHT = 1;
constexpr int LVCFMT_CENTER = 2;
// Cell rectangle codes.
constexpr int LVIR_BOUNDS = 0;
constexpr int LVIR_ICON = 1;
constexpr int LVIR_LABEL = 2;
// Styles the lists read.
constexpr unsigned LVS_SHOWSELALWAYS = 0x8;
constexpr unsigned LVS_EX_FULLROWSELECT = 0x20;

// Compares the item data of two items; LVM_SORTITEMS.
using PFNLVCOMPARE = int (*)(intptr_t first, intptr_t second, intptr_t param);

class CListCtrl : public QTreeView
{
    Q_OBJECT
public:
    explicit CListCtrl(QWidget* parent = nullptr);
    ~CListCtrl() override;

    // Report view shows the header and the columns; list view only column 0's texts.
    void SetReportView(bool report);
    bool IsReportView() const { return m_report; }
    void SetStyle(unsigned style) { m_style = style; }
    unsigned GetStyle() const { return m_style; }
    void SetExtendedStyle(unsigned style) { m_extendedStyle = style; }
    unsigned GetExtendedStyle() const { return m_extendedStyle; }

    // Columns: -1 when refused.
    virtual int InsertColumn(int column, const std::string& heading, int format = LVCFMT_LEFT, int width = 0);
    virtual bool DeleteColumn(int column);
    int GetColumnCount() const;
    std::string GetColumnHeading(int column) const;
    int GetColumnFormat(int column) const;
    int GetColumnWidth(int column) const;
    void SetColumnWidth(int column, int width);

    // Items: the insert gives the new index or -1.
    int InsertItem(unsigned mask, int index, const std::string& text, int image, intptr_t data);
    virtual bool DeleteItem(int item);
    virtual void DeleteAllItems();
    int GetItemCount() const;
    bool SetItemText(int item, int subItem, const std::string& text);
    std::string GetItemText(int item, int subItem) const;
    bool SetItemImage(int item, int subItem, int image);
    int GetItemImage(int item, int subItem) const;
    bool SetItemData(int item, intptr_t data);
    intptr_t GetItemData(int item) const;
    bool IsItemSelected(int item) const;
    void SetItemSelected(int item, bool selected);
    std::vector<int> GetSelectedItems() const;
    // Reorders the items by their data; the selection stays with its items.
    void SortItems(PFNLVCOMPARE compare, intptr_t param);

    // The small image list (not owned); returns the previous one.
    const CImageList* SetImageList(const CImageList* images);
    const CImageList* GetImageList() const { return m_images; }
    int GetStringWidth(const std::string& text) const;
    // In the viewport's coordinates; empty outside the items and columns.
    QRect GetSubItemRect(int item, int subItem, int code) const;

    // An owner-data list: the count alone, texts and images asked when shown.
    void SetItemCount(int count);

    // Draws one cell; false leaves it to the standard look.
    virtual bool DrawCell(QPainter& painter, const QStyleOptionViewItem& option, int item, int column);

    // The last column shows at least the width the list has left; its width stays the one set.
    void SetFillLastColumn(bool fill);
    // What the list says while it has no items, so that an empty list is not taken for a fault.
    void SetEmptyText(const std::string& text);
    const std::string& GetEmptyText() const { return m_emptyText; }

protected:
    void resizeEvent(QResizeEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    // A cell whose text is cut shows it whole as a tooltip.
    bool viewportEvent(QEvent* event) override;

    // The text and image an item shows; owner-data lists answer from their callback.
    virtual std::string GetDisplayText(int item, int subItem) const { return GetItemText(item, subItem); }
    virtual int GetDisplayImage(int item, int subItem) const { return GetItemImage(item, subItem); }
    bool IsOwnerData() const;

private:
    void FitListColumn();
    void FillLastColumn();
    bool IsFilledColumn(int column) const;

    friend class CListModel;
    std::unique_ptr<CListModel> m_model;
    const CImageList* m_images = nullptr;
    bool m_report = true;
    std::string m_emptyText;
    unsigned m_style = 0;
    unsigned m_extendedStyle = 0;
    bool m_fillLast = false;
    bool m_filling = false;
    // The width set for the last column, which filling may exceed.
    int m_lastWidth = 0;
};
