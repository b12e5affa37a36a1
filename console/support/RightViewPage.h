#pragma once
// The base of every page of the right pane. A page is no window: the host owns the tab bar, the
// main list and the event-log list and calls the page's operations in a fixed order (tabs, enter,
// fill, refresh, leave). The base keeps the tab's column layout, the sort of the main list, the
// print layout and the error rows.
#include "ListCtrl.h"
#include "PropLVItem.h"
#include "ServerRef.h"

#include <QRect>

#include <map>
#include <string>
#include <vector>

class CEventLogListCtrlEx;
class CListCtrlEx;
class CServer;
class QPainter;
class QPoint;
class QTabBar;
class QWidget;
struct TREEITEMDATA;

using ColumnWidthList = std::vector<unsigned>;
using ColumnCompareFunctionList = std::vector<PFNLVCOMPARE>;

// A print job's state as the host hands it to the page.
struct CPrintInfo
{
    int maxPage = 0;
    int currentPage = 1;
};

struct CPrintLayout
{
    QRect header;
    QRect body;
    QRect footer;
    int rowsPerPage = 1;
    int rowHeight = 1;
    int titleHeight = 0;
    int dateHeight = 0;
};

class RightViewPage
{
public:
    explicit RightViewPage(PropLVItemList* rows = nullptr) : m_rows(rows) {}
    virtual ~RightViewPage() = default;
    RightViewPage(const RightViewPage&) = delete;
    RightViewPage& operator=(const RightViewPage&) = delete;

    // Virtual operations, in the order the host knows them.
    virtual int SetupTabs(QTabBar& tabs, const TREEITEMDATA* item);
    virtual int SetupColumns(int tab, CServer* server, const TREEITEMDATA* item);
    virtual void FillTab(CServer*, const TREEITEMDATA*) {}
    virtual void AddHeaderRow(const std::string& caption, const std::string& value, int image);
    virtual void AddBoldRow(const std::string& caption, const std::string& value, int image);
    virtual void AddRow(const std::string& caption, const std::string& value, int image);
    virtual void AddRows(const PropLVItemList& other);
    virtual void LeaveCurrentTab(CServer* server, const TREEITEMDATA* item) { LeaveTab(m_currentTab, server, item); }
    virtual void EnterCurrentTab(CServer* server, const TREEITEMDATA* item) { EnterTab(m_currentTab, server, item); }
    virtual void RefreshCurrentTab(CServer* server, const TREEITEMDATA* item) { RefreshTab(m_currentTab, server, item); }
    virtual void SelectTab(int tab, CServer* server, const TREEITEMDATA* item);
    virtual void OnContextMenu(QWidget*, QWidget*, const QPoint&) {}
    // The item hit, -1 for none.
    virtual void OnDoubleClick(CServer*, int, QWidget*) {}
    virtual int OnCommand(int, intptr_t) { return 0; }
    virtual void AddListRows(const std::vector<std::string>& strings, const std::string& caption, int image);
    virtual void AddTableListRows(const std::vector<int64_t>& ids, const CDataTable& table, const std::string& keyColumn,
                                  const std::string& resultColumn, const std::string& caption, int image);
    virtual void AddMappedListRows(const std::vector<std::string>& strings, const CDataTable& table,
                                   const std::string& keyColumn, const std::string& resultColumn,
                                   const std::string& caption, int image);
    // The clicked list's column.
    virtual void OnColumnClick(int column);
    virtual void OnSize(int, int, int) {}
    virtual void OnSysCommand(int, intptr_t) {}
    virtual bool CanPrint() { return true; }
    virtual int PrintSelf() { return -1; }
    virtual void OnDraw(QPainter&) {}
    virtual int OnPrint(QPainter& painter, CPrintInfo& info);
    virtual void OnBeginPrinting(QPainter& painter, CPrintInfo& info);
    virtual void EnterTab(int tab, CServer* server, const TREEITEMDATA* item);
    virtual void LeaveTab(int tab, CServer*, const TREEITEMDATA*) { SaveColumnWidths(tab); }
    virtual void RefreshTab(int, CServer* server, const TREEITEMDATA*) { m_server = server; }

    // The host's controls, given once at its initial update.
    void SetControls(PropLVItemList* rows, CListCtrlEx* mainList, CEventLogListCtrlEx* eventLog);
    void ShowList(CListCtrl* list);
    CListCtrl* GetCurrentList() const { return m_currentList; }
    void ClearColumns();
    void SetSortFunction(PFNLVCOMPARE function);
    void ReSort();
    void SetRowCount(int count);
    void ShowItems();
    void AddTabColumns(const ColumnWidthList& widths, const ColumnCompareFunctionList& compare);
    void SaveColumnWidths(int tab);
    void RestoreColumnWidths();
    CPrintLayout ComputePrintLayout(QPainter& painter) const;
    void ShowServerError(CServer& server);

    // Compare functions of the main list's rows (item data), the page as parameter.
    static int CompareText(intptr_t first, intptr_t second, intptr_t page);
    static int CompareNumber(intptr_t first, intptr_t second, intptr_t page);
    static int CompareDate(intptr_t first, intptr_t second, intptr_t page);

    int GetCurrentTab() const { return m_currentTab; }
    void SetSort(int column, int direction)
    {
        m_sortColumn = column;
        m_sortDirection = direction;
    }
    bool GetReloadFlag() const { return m_reload != 0; }
    CListCtrlEx* GetMainList() const { return m_mainList; }
    CEventLogListCtrlEx* GetEventLogList() const { return m_eventLogList; }
    int GetSortColumn() const { return m_sortColumn; }
    int GetSortDirection() const { return m_sortDirection; }
    void SetReloadFlag(bool reload) { m_reload = reload ? 1 : 0; }
    unsigned GetRefreshInterval() const { return m_refreshInterval; }
    CServer* GetServer() const { return m_server; }
    // The page follows no object until it is shown one again.
    void ClearShownObject() { m_shownObjectId = -1; }
    const std::vector<ColumnWidthList>& GetColumnWidths() const { return m_columnWidths; }

protected:
    // A print title: the format with its "%s" replaced by the object's name.
    static std::string WithName(const std::string& format, const std::string& name);
    // The sort column's text of a row while the main list sorts.
    std::string CellText(intptr_t row) const;
    void SortMainList();

    PropLVItemList* m_rows;
    CListCtrlEx* m_mainList = nullptr;
    CEventLogListCtrlEx* m_eventLogList = nullptr;
    QTabBar* m_tabs = nullptr;
    std::string m_title;
    int m_currentTab = 0;
    int m_sortColumn = 0;
    int m_sortDirection = 0;
    uint8_t m_reload = 1;
    unsigned m_refreshInterval = 1000;
    std::vector<ColumnWidthList> m_columnWidths;
    std::vector<ColumnCompareFunctionList> m_compareFunctions;
    CServerRef m_server;
    CListCtrl* m_currentList = nullptr;
    PFNLVCOMPARE m_sortFunction = nullptr;
    std::string m_printHeaderFace = "Arial";
    std::string m_printBodyFace = "Arial";
    int m_printHeaderSize = 120;
    int m_printBodySize = 100;
    std::map<intptr_t, std::string> m_sortTexts;
    int64_t m_shownObjectId = -1;
};
