#pragma once
// A report shown on a view page: the server runs it, its files come into the console's private
// report folder and the main page shows in the browser host. A report that replaces the shown
// one removes the earlier report's files once it shows; a failed run keeps the shown report.
#include "MSIEWindow.h"

#include <string>
#include <vector>

class CServer;
class CDataTable;
class CSqlVariableArray;

class CReportContainer : public CMSIEWindow
{
public:
    CReportContainer() = default;
    ~CReportContainer() override = default;

    bool Create(const QRect& rect, QWidget* parent);
    void RunReport(CServer* server, const std::string& templateName, const QRect& rect, QWidget* parent,
                   const CSqlVariableArray* variables);
    void ShowFile(const QRect& rect, QWidget* parent, const std::string& path);
    // Hides the report and deletes its files.
    void CloseReport();
    // The local files of the report on show.
    const std::vector<std::string>& GetFiles() const { return m_files; }

private:
    // Downloads the run's files into the list; false once one fails.
    bool Download(CServer& server, const CDataTable& result, std::vector<std::string>& files);

    std::vector<std::string> m_files;
    bool m_created = false;
};

// The console's own report folder (0700, made once per run under $TMP, $TMPDIR or /tmp), with a
// trailing "/"; empty when it cannot be made.
std::string ReportFolder();
