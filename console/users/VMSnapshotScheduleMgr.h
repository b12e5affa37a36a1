#pragma once
// Dialog 792: the tasks a vCenter server has scheduled for one object, fetched live, and their
// deletion. "Add" and "Edit" do nothing and stay disabled.
#include "DataTable.h"

#include <cstdint>
#include <string>

class CServer;
class QDialog;
class QWidget;
class VyxListControl;

class CVMSnapshotScheduleMgr
{
public:
    explicit CVMSnapshotScheduleMgr(QWidget* parent = nullptr) : m_parent(parent) {}
    void SetTarget(int64_t vcenterId, std::string objectType, std::string objectId);
    int DoModal();
    void LoadTasks();
    void OnDelete();

    CServer* Server = nullptr;
    CDataTable Tasks;

private:
    QWidget* m_parent;
    int64_t m_vcenterId = 0;
    std::string m_objectType;
    std::string m_objectId;
    QDialog* m_dialog = nullptr;
    VyxListControl* m_list = nullptr;
};
