// Pictures of the report windows for visual review: a shown report, "Select Reports" (439) and
// "Reports" (441) with rows from a scripted server.
#include "CorvisklineDoc.h"
#include "DataTable.h"
#include "ReportContainer.h"
#include "ReportsDlg.h"
#include "ReportsManagerDlg.h"
#include "Screenshot.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"

#include <QDialog>
#include <QImage>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

// Builds the reply text of a successful query, with one report for each of four types. Both
// dialogs get the same rows.
std::string Rows()
{
    CDataTable table;
    for (const char* column : {"id", "Type", "Description", "Template"}) table.AddColumn(column, 1);
    const char* rows[][4] = {{"1", "system", "Daily System Summary", "SystemTemplate.html"},
                             {"2", "terminal", "Terminal Use by Hour", "TermTemplate.html"},
                             {"3", "user", "Badge Logins", "UserTemplate.html"},
                             {"4", "terminal server", "Session Load", "ServerTemplate.html"}};
    for (const auto& row : rows) {
        const int64_t at = table.AddRows(1);
        // The bound of 4 has to match the column list and the second dimension of the array above.
        for (int i = 0; i < 4; ++i) table.SetStringAt(at, i, row[i]);
    }
    return "0 retcode=0 results=" + QuotedTable(table);
}

TEST(ReportScreenshots, AReportAndTheTwoReportDialogs)
{
    CScriptedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer server("alpha", false);
    CScriptedTransport& transport = ConnectScripted(server, factory, 1);

    // The page names its picture by a relative path, so chart.png must lie in the same folder as
    // the report file.
    const std::filesystem::path folder = std::filesystem::temp_directory_path() / "report";
    std::filesystem::create_directories(folder);
    QImage chart(300, 120, QImage::Format_RGB32);
    chart.fill(QColor(0x33, 0x66, 0x99));
    chart.save(QString::fromStdString((folder / "chart.png").string()));
    // The stream is a temporary that closes at the end of this statement, so the file is complete
    // before ShowFile reads it.
    std::ofstream(folder / "CKReport_1")
        << "<html><body><h2>Terminal Use by Hour</h2><p>Plant A, 15 December</p><img src=\"chart.png\">"
           "<table border=\"1\"><tr><th>Terminal</th><th>Hours</th></tr><tr><td>Press 4</td><td>7.5</td></tr>"
           "<tr><td>Hall B gate</td><td>11.0</td></tr></table></body></html>";
    QWidget pane;
    pane.resize(520, 360);
    pane.show();
    CReportContainer report;
    report.ShowFile(QRect(0, 0, 520, 360), &pane, (folder / "CKReport_1").string());
    SaveScreenshot(pane, "report-shown");
    // Closed while its files and its parent pane still exist; the folder is removed only at the
    // end.
    report.CloseReport();

    CCorvisklineDoc document;
    // These names match the Template values of the first three rows in Rows().
    document.SetReports("SystemTemplate.html", "TermTemplate.html", "UserTemplate.html", "");
    transport.Answer("SqlQuery", Rows());
    // DoModal does not return until the dialog is answered, so both the server's reply and this
    // handler have to be in place before it.
    prompts.ExpectDialog("IDD_439", [](QDialog& dialog) {
        SaveScreenshot(dialog, "dialog-439");
        return IDCANCEL;
    });
    CReportsDlg(&server, document).DoModal();
    transport.Answer("SqlQuery", Rows());
    prompts.ExpectDialog("IDD_441", [](QDialog& dialog) {
        SaveScreenshot(dialog, "dialog-441");
        return IDCANCEL;
    });
    CReportsManagerDlg(&server).DoModal();
    std::filesystem::remove_all(folder);
}

}  // namespace
