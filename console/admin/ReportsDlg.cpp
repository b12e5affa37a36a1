/*
 * Offers one list of reports for each kind and hands the four chosen templates to the document.
 * FillReports keeps the server's rows in m_rows and gives each list entry its row number; OnOK
 * uses that number to find the template, so m_rows must not change while the dialog is open.
 */
#include "ReportsDlg.h"

#include "AdminIds.h"
#include "ComSqlQuery.h"
#include "ConsoleDocument.h"
#include "DialogButtons.h"
#include "DlgTemplateBuilder.h"
#include "QtText.h"
#include "Server.h"
#include "UserPrompts.h"

#include <QComboBox>

#include <algorithm>

namespace {

struct Kind
{
    int id;
    const char* label;
    const char* type;
};
// The order matters: FillReports and OnOK pair these by index with the document's getters and the
// arguments of SetReports.
constexpr Kind kKinds[] = {
    {IDC_SYSTEM_REPORT, "System Report", "system"},
    {IDC_TERMINAL_REPORT, "Terminal Report", "terminal"},
    {IDC_USER_REPORT, "Sentrel User Report", "user"},
    {IDC_TERMINAL_SERVER_REPORT, "Terminal Server Report", "terminal server"},
};

}  // namespace

int CReportsDlg::DoModal()
{
    CDlgTemplateBuilder builder;
    BeginDialog(builder, IDD_SELECT_REPORTS, QRect(0, 0, 250, 134), "Select Reports", m_parent);
    int y = 7;
    for (const Kind& kind : kKinds) {
        builder.AddStatic(kind.label, 0, QRect(7, y, 236, 8), -1);
        builder.AddComboBox(0, QRect(7, y + 10, 236, 80), kind.id);
        y += 28;
    }
    AddOkCancel(builder, 139, 116);
    const auto dialog = builder.Take();
    FillReports(*dialog);
    ConnectDialogButtons(*dialog, [&] {
        OnOK(*dialog);
        return true;
    });
    return UserPrompts().RunDialog(*dialog);
}

void CReportsDlg::FillReports(QDialog& dialog)
{
    m_rows = CDataTable();
    if (m_server) {
        CComSqlQuery query;
        query.SetTable("Reports", CConstructSql::StatementSelect);
        m_server->Query(query, m_rows);
    }
    // Without all three columns the lists stay empty; this also covers having no server.
    const bool readable = m_rows.FindColumnIndex("Type") >= 0 && m_rows.FindColumnIndex("Description") >= 0 &&
                          m_rows.FindColumnIndex("Template") >= 0;
    const std::string current[] = {m_document.GetSystemReport(), m_document.GetTerminalReport(),
                                   m_document.GetUserReport(), m_document.GetTerminalServerReport()};
    for (size_t k = 0; k < std::size(kKinds); ++k) {
        auto* list = DialogItem<QComboBox>(dialog, kKinds[k].id);
        list->clear();
        if (!readable) continue;
        // A template not among the rows counts as row 0.
        int64_t chosen = -1;
        for (int64_t row = 0; row < m_rows.GetRowCount(); ++row) {
            if (chosen < 0 && m_rows.GetString(row, "Template") == current[k]) chosen = row;
            // The row number goes along as item data, because sorting moves the entries away from
            // the row order.
            if (m_rows.GetString(row, "Type") == kKinds[k].type)
                list->addItem(ToQ(m_rows.GetString(row, "Description")), qlonglong(row));
        }
        list->model()->sort(0);
        // With no match, chosen is -1 and row 0 is tried. Row 0 is in the list only if its type
        // fits: if it is a system report, the user list finds nothing and stays unselected.
        SelectByRow(*list, std::max<int64_t>(chosen, 0));
    }
}

void CReportsDlg::SelectByRow(QComboBox& list, int64_t row) { list.setCurrentIndex(list.findData(qlonglong(row))); }

void CReportsDlg::OnOK(QDialog& dialog)
{
    std::string chosen[std::size(kKinds)];
    for (size_t k = 0; k < std::size(kKinds); ++k) {
        const auto* list = DialogItem<QComboBox>(dialog, kKinds[k].id);
        // A list with no selection leaves its template empty.
        if (list->currentIndex() >= 0) chosen[k] = m_rows.GetString(list->currentData().toLongLong(), "Template");
    }
    m_document.SetReports(chosen[0], chosen[1], chosen[2], chosen[3]);
}
