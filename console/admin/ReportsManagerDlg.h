#pragma once
// "Reports" (dialog 441): the server's report templates, report query files and the other files
// of its report folder, each view with install and delete.
#include "DataTable.h"

#include <memory>

class CServer;
class QDialog;
class QWidget;
class VyxListControl;

class CReportsManagerDlg
{
public:
    explicit CReportsManagerDlg(CServer* server, QWidget* parent = nullptr) : m_server(server), m_parent(parent) {}
    virtual ~CReportsManagerDlg() = default;
    int DoModal();

private:
    void ShowTemplates();
    void ShowQueries();
    void ShowFiles();
    void RefreshView();
    void OnInstall();
    void OnDelete();
    // The checked view: 1507, 1508 or 1568.
    int CheckedView() const;
    // The rows of a whole server table.
    void ReadTable(const char* table);

    CServer* m_server;
    QWidget* m_parent;
    QDialog* m_dialog = nullptr;
    VyxListControl* m_list = nullptr;
    CDataTable m_rows;
};
