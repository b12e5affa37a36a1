#pragma once
// "Select Reports" (dialog 439): the report template each kind of page shows, one sorted list
// per kind, chosen from the server's "Reports" rows and kept in the document.
#include "DataTable.h"

class IConsoleDocument;
class CServer;
class QComboBox;
class QDialog;
class QWidget;

class CReportsDlg
{
public:
    CReportsDlg(CServer* server, IConsoleDocument& document, QWidget* parent = nullptr)
        : m_server(server), m_document(document), m_parent(parent)
    {
    }
    virtual ~CReportsDlg() = default;
    int DoModal();

private:
    void FillReports(QDialog& dialog);
    // Selects the entry of the row; none when no entry has it.
    static void SelectByRow(QComboBox& list, int64_t row);
    void OnOK(QDialog& dialog);

    CServer* m_server;
    IConsoleDocument& m_document;
    QWidget* m_parent;
    CDataTable m_rows;
};
