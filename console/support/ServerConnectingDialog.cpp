/*
 * Builds a fixed window with the server's name in the constructor and puts it on screen in Show,
 * for a caller about to block.
 */
#include "ServerConnectingDialog.h"

#include "CoreIds.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"

#include <QDialog>

CServerConnectingDialog::CServerConnectingDialog(std::string name, QWidget* parent) : m_name(std::move(name))
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_SERVER_CONNECTING, QRect(0, 0, 200, 56), "Connecting", parent);
    builder.AddStatic("Attempting to Connect to Corviskline Server", 0, QRect(7, 7, 186, 10), -1);
    builder.AddStatic(m_name, 0, QRect(7, 20, 186, 10), IDC_CONNECTING_SERVER);
    builder.AddStatic("Please Wait", 0, QRect(7, 36, 186, 10), -1);
    m_dialog = builder.Take();
    m_dialog->setModal(false);
}

// Defined here because destroying the unique_ptr needs the complete QDialog, which the header only
// declares.
CServerConnectingDialog::~CServerConnectingDialog() = default;

void CServerConnectingDialog::Show()
{
    m_dialog->show();
    m_dialog->repaint();
}
