#pragma once
// "Available Display Clients" (dialog 326): every display client of one server with Add, Edit
// and Delete. All changes stay in the dialog's model until OK saves them together; a save that
// fails keeps the dialog open with the model, so no edit is lost.
#include "TSGroupConfiguration.h"

class QDialog;
class QWidget;
class VyxIndexedListControl;

class CTSGroups
{
public:
    explicit CTSGroups(CServer* server, QWidget* parent = nullptr) : Server(server), m_parent(parent) {}
    virtual ~CTSGroups() = default;
    int DoModal();

    void FillList();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnOK();
    void OnCancel();

    CServer* Server = nullptr;
    CTSGroupConfiguration Model;

private:
    void OnInitDialog(QDialog& dialog);
    void EditGroup(int64_t id);
    // Empties the list and gives up every lock this console holds on display clients.
    void Release();

    QWidget* m_parent;
    QDialog* m_dialog = nullptr;
    VyxIndexedListControl* m_list = nullptr;
};
