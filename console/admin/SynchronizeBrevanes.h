#pragma once
// Copies one management server's firmware, capability file, configuration and modules to other
// servers: the wizard picks the servers, a pass does the copying with a check list of its steps.
// A step that fails keeps its row under way and makes the pass incomplete.
#include "SyncData.h"

#include <QPointer>
#include <QWidget>

#include <functional>
#include <memory>
#include <string>

class CBrevaneFileTransfer;
class CCheckListProgressDlg;
class CServerInterface;

class CSynchronizeBrevanes
{
public:
    CSynchronizeBrevanes(CServerInterface* servers, bool showDifferences, QWidget* parent);
    virtual ~CSynchronizeBrevanes();
    CSynchronizeBrevanes(const CSynchronizeBrevanes&) = delete;
    CSynchronizeBrevanes& operator=(const CSynchronizeBrevanes&) = delete;

    // The sheet's result; 2 without a server, without a connected destination or when the pass
    // did not complete.
    int RunWizard(CServer* server);
    // One pass over the connections held; true when every step of every destination went through.
    bool Synchronize();
    // True only for a `Locks` count of 0.
    bool HasNoLocks(CServer& server);
    int MessageBox(const std::string& text, const std::string& caption, unsigned type);

    CSyncData& GetData() { return m_data; }
    // The wizard ended with Finish and servers to synchronise, whatever the pass then did.
    bool Finished() const { return m_finished; }
    // The check list of the last pass, closed once the pass ended.
    const CCheckListProgressDlg* GetCheckList() const { return m_checkList.get(); }

private:
    // Rows b to b+3 of one destination; false when a step failed.
    bool SynchronizeDestination(CServer& destination, int firstRow, CBrevaneFileTransfer& source,
                                const std::string& firmware, const std::string& termcap, const std::string& config);
    // Uploads the bytes and runs the install on the staged file; true when both succeeded.
    bool CopyFile(CBrevaneFileTransfer& transfer, const std::string& name, const std::string& bytes,
                  const std::function<bool(const std::string& staged)>& install);
    bool CopyModules(CBrevaneFileTransfer& source, CBrevaneFileTransfer& destination);
    void ShowLocked(const CServer& server);

    CSyncData m_data;
    QPointer<QWidget> m_parent;
    std::unique_ptr<CCheckListProgressDlg> m_checkList;
    bool m_finished = false;
};
