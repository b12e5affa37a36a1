#pragma once
// The virtual list of event logs: each cache window is one history query with a LIMIT and
// OFFSET clause, so the console never fetches the whole log.
#include "ComSqlQuery.h"
#include "DataTable.h"
#include "HistorySource.h"
#include "VirtualListCtrlEx.h"

class CEventLogListCtrlEx : public CVirtualListCtrlEx
{
    Q_OBJECT
public:
    // Shows the row table's columns in order until the owner sets its own callback.
    explicit CEventLogListCtrlEx(QWidget* parent = nullptr);

    void SetServer(IHistorySource* server) { m_server = server; }
    IHistorySource* GetServer() const { return m_server; }
    // The table, columns, conditions and order; the list adds the limit clause.
    CComSqlHistoryQuery& GetQuery() { return m_query; }
    const CDataTable& GetRows() const { return m_rows; }
    // A cell of the loaded rows; empty for an item or column the rows do not hold.
    std::string GetRowText(int item, int column) const;

    void OnCacheHint(int first, int last) override;

private:
    CComSqlHistoryQuery m_query;
    CWeakRef<IHistorySource> m_server;
    CDataTable m_rows;
    bool m_loading = false;
};
