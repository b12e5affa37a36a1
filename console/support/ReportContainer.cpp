/*
 * Runs a report on the server and shows the result from local copies. RunReport sends a one-row
 * table, Download fetches each file the result names, and ShowFile opens the first, the main page.
 * m_files lists the local files of the shown report; it changes only after a whole download has
 * succeeded, or when CloseReport empties it.
 */
#include "ReportContainer.h"

#include "BrevaneFileTransfer.h"
#include "DataTable.h"
#include "FileHelpers.h"
#include "Server.h"
#include "SqlVariableArray.h"
#include "UserPrompts.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include <unistd.h>

namespace {

// The folder of this run, removed again at the end when it is empty.
class CReportFolder
{
public:
    CReportFolder()
    {
        // The first of the two variables that is set and not empty wins. When the folder cannot be
        // made, m_path stays empty and Download refuses to run.
        std::string base = "/tmp";
        for (const char* name : {"TMP", "TMPDIR"})
            if (const char* value = std::getenv(name); value && *value) {
                base = value;
                break;
            }
        std::string pattern = base + "/corviskline-reports-XXXXXX";
        // mkdtemp makes the folder owner-only.
        if (::mkdtemp(pattern.data())) m_path = pattern + "/";
    }
    ~CReportFolder()
    {
        // rmdir removes only an empty folder, so files still in it keep it in place.
        if (!m_path.empty()) ::rmdir(m_path.c_str());
    }
    const std::string& Path() const { return m_path; }

private:
    std::string m_path;
};

void DeleteFiles(const std::vector<std::string>& files, const std::vector<std::string>& keep = {})
{
    for (const std::string& file : files)
        if (std::find(keep.begin(), keep.end(), file) == keep.end()) std::filesystem::remove(file);
}

// A server's file name reduced to its own name; empty when nothing usable is left.
std::string LocalName(const std::string& serverName)
{
    // Dropping the path keeps the local copy inside the report folder; "." and ".." would name
    // folders rather than files.
    const std::string name = GetFileNameFromPath(serverName);
    return name == "." || name == ".." ? std::string() : name;
}

}  // namespace

std::string ReportFolder()
{
    // Made at the first call and kept until the program ends, so every report of a run shares it.
    static const CReportFolder folder;
    return folder.Path();
}

bool CReportContainer::Create(const QRect& rect, QWidget* parent)
{
    m_created = CMSIEWindow::Create(rect, parent);
    return m_created;
}

void CReportContainer::RunReport(CServer* server, const std::string& templateName, const QRect& rect,
                                 QWidget* parent, const CSqlVariableArray* variables)
{
    if (templateName.empty()) {
        UserPrompts().MessageBox("No report selected", "Corviskline Report Error", MB_OK);
        return;
    }
    if (!server) return;
    CDataTable input;
    input.AddColumn("File", 1);
    input.AddColumn("Outputfile", 1);
    // The column exists only when variables are given, and the blob below is set under the same
    // condition.
    if (variables) input.AddColumn("Variables", 7);
    input.AddRows(1);
    input.SetString(0, "File", templateName);
    input.SetString(0, "Outputfile", "temp");
    if (variables) {
        std::string stream;
        variables->ToBytes(stream);
        input.SetBlob(0, "Variables", CBlob(stream));
    }
    CDataTable result;
    if (!server->Execute("RunReport", &input, &result) || result.GetRowCount() == 0) return;
    std::vector<std::string> files;
    if (!Download(*server, result, files)) {
        // The shown report stays, and with it any file of the same name.
        DeleteFiles(files, m_files);
        return;
    }
    ShowFile(rect, parent, files.front());
    // The old files go only after the new page is shown. Names used by both reports are kept,
    // since the download has already replaced their content.
    DeleteFiles(m_files, files);
    m_files = std::move(files);
}

bool CReportContainer::Download(CServer& server, const CDataTable& result, std::vector<std::string>& files)
{
    const std::string folder = ReportFolder();
    const int64_t column = result.FindColumnIndex("OutputFile");
    if (folder.empty() || column < 0) return false;
    // The main page gets a fresh local name, while the other files keep their own names. It is
    // listed before the transfer so that a failed run removes it too.
    const std::string main = MakeUniqueFileName(folder, "CKReport");
    if (main.empty()) return false;
    files.push_back(main);
    CBrevaneFileTransfer transfer(&server, this);
    const std::string mainName = LocalName(result.GetStringAt(0, column));
    if (mainName.empty() || !transfer.DownloadFile("Reports/" + mainName, main, true, nullptr)) return false;
    for (int64_t row = 1; row < result.GetRowCount(); ++row) {
        const std::string name = LocalName(result.GetStringAt(row, column));
        if (name.empty()) return false;
        const std::string local = folder + name;
        if (!transfer.DownloadFile("Reports/" + name, local, false, nullptr)) return false;
        // A name that occurs in several result rows is listed once.
        if (std::find(files.begin(), files.end(), local) == files.end()) files.push_back(local);
    }
    return true;
}

void CReportContainer::ShowFile(const QRect& rect, QWidget* parent, const std::string& path)
{
    if (m_created)
        setGeometry(rect);
    else
        Create(rect, parent);
    show();
    ShowBrowser();
    Navigate(path);
}

void CReportContainer::CloseReport()
{
    if (m_created) hide();
    // The browser closes before the files it shows are deleted.
    CloseBrowser();
    DeleteFiles(m_files);
    m_files.clear();
}
