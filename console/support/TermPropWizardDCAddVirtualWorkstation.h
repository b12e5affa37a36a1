#pragma once
// "Add Virtual Workstation" (dialog 780): a virtual machine or virtual app picked from the
// inventory of one vCenter server.
#include "DataTable.h"

#include <cstdint>
#include <string>

class CServer;
class QDialog;
class QWidget;

class CTermPropWizardDCAddVirtualWorkstation
{
public:
    explicit CTermPropWizardDCAddVirtualWorkstation(CServer* server, QWidget* parent = nullptr)
        : m_server(server), m_parent(parent)
    {
    }
    virtual ~CTermPropWizardDCAddVirtualWorkstation() = default;
    int DoModal();

    // The choice, read after "Add"; the object id is -1 while none is held.
    int64_t m_nObjectId = -1;
    int64_t m_nServerId = -1;
    std::string m_strObjectType;
    std::string m_strVCenterObjectId;
    std::string m_strPath;

private:
    void OnInitDialog(QDialog& dialog);
    void ShowServer(QDialog& dialog);
    void OnSelect(QDialog& dialog);

    CServer* m_server;
    QWidget* m_parent;
    CDataTable m_vcenters;
};
