#pragma once
// "Modules" (dialog 163): the modules installed on a server, filtered by type; installs a module
// file and removes a module from every terminal.
#include "DataTable.h"

#include <string>

class CServer;
class QComboBox;
class QDialog;
class QWidget;
class VyxListControl;

class CModuleDlg
{
public:
    explicit CModuleDlg(CServer* server, QWidget* parent = nullptr) : Server(server), m_parent(parent) {}
    virtual ~CModuleDlg() = default;
    // 0 when the connection is gone at the start.
    int DoModal();

    void FillTypes();
    void FillList(const std::string& type);
    // Each click steps the one direction kept for every column: none, up, down.
    void OnColumnClick(int column);
    void OnInstallModule();
    void OnRemoveModule();

    CServer* Server = nullptr;
    CDataTable Rows;
    int SortColumn = 0;
    int SortDirection = 0;

private:
    void OnInitDialog(QDialog& dialog);
    std::string SelectedType() const;
    static int Compare(intptr_t first, intptr_t second, intptr_t self);

    QWidget* m_parent;
    QDialog* m_dialog = nullptr;
    QComboBox* m_types = nullptr;
    VyxListControl* m_list = nullptr;
};
