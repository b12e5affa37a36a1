/*
 * Runs the wizard and then copies one server's files to the chosen destinations. RunWizard lets
 * the pages fill m_data, then Synchronize checks the source for locks, downloads three files into
 * memory and hands them to SynchronizeDestination for one destination after another. Modules are
 * copied separately, one at a time, by CopyModules. Trouble at the source ends the pass before a
 * destination is written to, while a failed destination only makes the result incomplete. The
 * check list in m_checkList must exist before the copying methods run, as they use it without a
 * check.
 */
#include "SynchronizeBrevanes.h"

#include "BrevaneFileTransfer.h"
#include "CheckListProgressDlg.h"
#include "ComSqlQuery.h"
#include "ConfigurationCompare.h"
#include "FileHelpers.h"
#include "Server.h"
#include "ServerInterface.h"
#include "SynchronizationWizard.h"
#include "UserPrompts.h"
#include "WaitCursor.h"

#include <functional>
#include <vector>

namespace {

// What the server answers when these files went in.
constexpr const char* kFirmwareInstalled = "Firmware Installed Successfully";
constexpr const char* kTermcapInstalled = "Terminal Capabilities database installed successfully";
// The rows are addressed by arithmetic: three for the source, then four for each destination.
// Destination k starts at 3 + 4 * k, so the second one (k = 1) has rows 7 to 10. A row added to
// the labels in Synchronize needs the matching count changed here.
constexpr int kSourceRows = 3;
constexpr int kRowsPerDestination = 4;

// An install text that is empty or the server's success text.
bool Installed(const std::string& result, const char* success) { return result.empty() || result == success; }

}  // namespace

CSynchronizeBrevanes::CSynchronizeBrevanes(CServerInterface* servers, bool showDifferences, QWidget* parent)
    : m_data(servers, showDifferences), m_parent(parent)
{
}

CSynchronizeBrevanes::~CSynchronizeBrevanes() = default;

int CSynchronizeBrevanes::MessageBox(const std::string& text, const std::string& caption, unsigned type)
{
    return UserPrompts().MessageBox(text, caption, type);
}

bool CSynchronizeBrevanes::HasNoLocks(CServer& server)
{
    // A query that fails or brings no row also gives false, so a server that cannot be asked is
    // treated as locked and the copying does not go on.
    CComSqlQuery query;
    query.SetTable("Locks", CConstructSql::StatementSelect);
    query.AddColumnAs("count()", "count");
    CDataTable result;
    return server.Query(query, result) && result.GetRowCount() > 0 && result.GetInt64At(0, 0) == 0;
}

void CSynchronizeBrevanes::ShowLocked(const CServer& server)
{
    MessageBox(FillLabel("The Corviskline Server '%s' has at least one terminal, user or other object locked. "
                        "Synchronization aborted",
                        server.GetName()),
               "", MB_OK);
}

int CSynchronizeBrevanes::RunWizard(CServer* server)
{
    if (!server) return IDCANCEL;
    m_data.WizardServer = server;
    // The wizard's server is the proposed source, which the first page selects in its list; the
    // user may choose another.
    m_data.Source = server;
    m_finished = false;
    int result = IDCANCEL;
    {
        // The inner block destroys the sheet and its pages before the copying starts; what they
        // chose lives on in m_data.
        CSynchronizationWizard sheet(m_data, "Corviskline Configuration Synchronization", m_parent);
        result = sheet.DoModal();
    }
    if (result != ID_WIZFINISH) return result;
    const CWaitCursor wait;
    // Finish with no connected destination counts as a cancel, and m_finished stays false.
    if (m_data.Source && m_data.Destinations.empty()) return IDCANCEL;
    m_finished = true;
    bool complete = false;
    try {
        complete = Synchronize();
    } catch (...) {
        // A pass that threw did not complete; the console carries on.
    }
    return complete ? result : IDCANCEL;
}

bool CSynchronizeBrevanes::Synchronize()
{
    CServer* source = m_data.Source;
    // A server removed from the console since the last pass is no longer copied from or to.
    std::erase_if(m_data.Destinations, [](const CServerRef& destination) { return !destination; });
    // Once the emptied references are erased, the loops below can dereference the destinations
    // without testing them.
    if (!source || m_data.Destinations.empty()) return false;
    // A new list replaces that of the previous pass. It is a member so that it can still be read
    // through GetCheckList after the pass has hidden it.
    m_checkList = std::make_unique<CCheckListProgressDlg>(nullptr, "Synchronizing Corviskline Servers", m_parent);
    CCheckListProgressDlg& checkList = *m_checkList;
    CBrevaneFileTransfer sourceTransfer(source, m_parent);
    // The source is checked before anything is downloaded; a destination is checked only when its
    // turn comes.
    if (!HasNoLocks(*source)) {
        ShowLocked(*source);
        return false;
    }
    std::vector<std::string> rows = {FillLabel("Load Firmware from %s", source->GetName()),
                                     FillLabel("Load Terminal Capabilities Database from %s", source->GetName()),
                                     FillLabel("Load Configuration Database from %s", source->GetName())};
    for (const CServer* destination : m_data.Destinations)
        for (const char* format : {"Download Firmware to %s", "Download Terminal Capabilities Database to %s",
                                   "Synchronize Configuration Database with %s", "Synchronize Modules with %s"})
            rows.push_back(FillLabel(format, destination->GetName()));
    checkList.AddSteps(rows);
    checkList.Show();

    // The three files are fetched once and kept in memory, so the destinations get the same bytes.
    // If one download fails the pass stops here, with no destination changed.
    std::string files[kSourceRows];
    const std::pair<const char*, const char*> downloads[kSourceRows] = {
        {"firmware.vyx", "Unable to download firmware. Synchronization aborted"},
        {"termcap.db", "Unable to download termcap database. Synchronization aborted"},
        {"corviskline.db", "Unable to download configuration database. Synchronization aborted"},
    };
    for (int row = 0; row < kSourceRows; ++row) {
        checkList.SetStepState(row, CCheckListProgressDlg::Running);
        if (!sourceTransfer.DownloadBuffer(downloads[row].first, files[row], false, &checkList)) {
            MessageBox(downloads[row].second, "", MB_OK);
            checkList.hide();
            return false;
        }
        checkList.SetStepState(row, CCheckListProgressDlg::Done);
    }

    bool complete = true;
    for (size_t k = 0; k < m_data.Destinations.size(); ++k) {
        CServer& destination = *m_data.Destinations[k];
        // The source is not copied onto itself. Rows are computed from k, so skipping an entry
        // leaves its four rows untouched and does not shift those of later destinations.
        if (SameServerName(destination.GetName(), source->GetName())) continue;
        const int firstRow = kSourceRows + kRowsPerDestination * int(k);
        if (!SynchronizeDestination(destination, firstRow, sourceTransfer, files[0], files[1], files[2]))
            complete = false;
    }
    checkList.hide();
    return complete;
}

bool CSynchronizeBrevanes::CopyFile(CBrevaneFileTransfer& transfer, const std::string& name, const std::string& bytes,
                                    const std::function<bool(const std::string& staged)>& install)
{
    // The upload works on a local copy of the name, and the install is given that copy as it
    // stands afterwards. A failed upload skips the install.
    std::string staged = name;
    return transfer.UploadBuffer(staged, bytes, m_checkList.get()) && install(staged);
}

bool CSynchronizeBrevanes::SynchronizeDestination(CServer& destination, int firstRow, CBrevaneFileTransfer& source,
                                                  const std::string& firmware, const std::string& termcap,
                                                  const std::string& config)
{
    CCheckListProgressDlg& checkList = *m_checkList;
    CBrevaneFileTransfer transfer(&destination, m_parent);
    // A connection lost since the wizard gets one attempt to come back when there is a server
    // list; the lock query that follows decides whether to go on.
    if (!destination.IsConnected() && m_data.ServerList) m_data.ServerList->Connect(destination);
    if (!HasNoLocks(destination)) {
        ShowLocked(destination);
        return false;
    }
    const auto installText = [this](const std::string& result, const char* success, const char* caption) {
        if (Installed(result, success)) return true;
        MessageBox(result, caption, MB_OK);
        return false;
    };
    // The installs, the files below and the row labels in Synchronize share one order: firmware,
    // terminal capabilities, configuration. They are matched by index alone, so a change to one
    // needs the same change in the others.
    const std::function<bool(const std::string&)> steps[] = {
        [&](const std::string& staged) {
            return installText(transfer.InstallFirmwareQuiet(staged), kFirmwareInstalled, "Install Firmware");
        },
        [&](const std::string& staged) {
            return installText(transfer.InstallTermcapQuiet(staged), kTermcapInstalled, "Install Termcap Database");
        },
        [&](const std::string& staged) {
            // This install reports a number, with 0 for success, where the two above report a
            // text.
            if (transfer.InstallConfigurationQuiet(staged) == 0) return true;
            MessageBox("Configuration failed to install", "Corviskline Configuration Install", MB_OK);
            return false;
        },
    };
    const std::pair<const char*, const std::string*> files[] = {
        {"firmware.vyx", &firmware}, {"termcap.db", &termcap}, {"corviskline.db", &config}};
    bool complete = true;
    // A failed step does not stop the later ones, so a refused firmware still lets the
    // configuration through. Progress is shown for the firmware step, switched off for the next
    // two and on again for the modules.
    for (int step = 0; step < 3; ++step) {
        checkList.SetShowProgress(step == 0);
        checkList.SetStepState(firstRow + step, CCheckListProgressDlg::Running);
        if (CopyFile(transfer, files[step].first, *files[step].second, steps[step]))
            checkList.SetStepState(firstRow + step, CCheckListProgressDlg::Done);
        else
            complete = false;
    }
    checkList.SetStepState(firstRow + 3, CCheckListProgressDlg::Running);
    checkList.SetShowProgress(true);
    if (CopyModules(source, transfer))
        checkList.SetStepState(firstRow + 3, CCheckListProgressDlg::Done);
    else
        complete = false;
    // The tree is refreshed after failures too, since some of the steps may have gone in.
    destination.RefreshTree();
    return complete;
}

bool CSynchronizeBrevanes::CopyModules(CBrevaneFileTransfer& source, CBrevaneFileTransfer& destination)
{
    CServer* sourceServer = m_data.Source;
    CDataTable names;
    // Without the listing nothing is copied and the step fails; a listing with no modules counts
    // as success.
    if (!sourceServer->Execute("FileList", nullptr, &names)) return false;
    bool complete = true;
    for (int64_t row = 0; row < names.GetRowCount(); ++row) {
        // A listed name is only ever a file name in each server's own folder.
        const std::string name = GetFileNameFromPath(names.GetStringAt(row, 0));
        // The comparison is case-sensitive: "a.mod" is copied and "a.MOD" is passed over.
        if (!name.ends_with(".mod")) continue;
        std::string bytes;
        // Modules are fetched anew for each destination, with just one held in memory at a time.
        // One that cannot be fetched or installed is counted as a failure and the loop goes on.
        if (!source.DownloadBuffer(name, bytes, false, m_checkList.get())) {
            MessageBox(FillLabel("Unable to download module '%s'", name), "", MB_OK);
            complete = false;
            continue;
        }
        if (!CopyFile(destination, name, bytes,
                      [&destination](const std::string& staged) { return destination.InstallModule(staged); }))
            complete = false;
    }
    return complete;
}
