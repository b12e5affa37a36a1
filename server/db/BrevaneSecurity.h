#pragma once
// The server's rule for rights: a caller holds the OR of the masks of every BrevanePermissions
// row whose group it belongs to. Group names are resolved in the background and retried until all
// resolve.
#include "DataTable.h"
#include "SecurityDescriptorEx.h"
#include "platform/Event.h"

#include <chrono>
#include <memory>

class CWorkerThread;

class CBrevaneSecurity : public CSecurityDescriptorEx {
public:
    explicit CBrevaneSecurity(IIdentityProvider& provider, Clock clock = {},
                              std::chrono::milliseconds retryPause = std::chrono::seconds(60));
    ~CBrevaneSecurity() override;

    // Rights of the current caller, then pruning of idle cache entries.
    HRESULT GetAccessMask(int64_t& mask);
    void ReloadAccessGroups();
    void InvalidateCache();
    void CheckAccessGroups();
    void ReadAccessGroupsSID();

    // The rows of BrevanePermissions (GroupName, Permissions); fill it under Lock().
    CDataTable& GetPermissionTable() { return permissions_; }

    static void GetRoles(CDataTable& table);

    // For tests and diagnostics.
    bool IsReaderRunning();
    size_t GetCachedUserCount();

protected:
    HRESULT GetTokenPermissions(const std::vector<gid_t>& groups, int64_t& mask) override;

private:
    static constexpr uint64_t kPruneEveryMs = 240000;
    static constexpr uint64_t kIdleMs = 600000;

    static int GroupReader(CWorkerThread& thread);
    bool AllGroupsResolved();
    // The retry pause of the reader; false when the reader is to stop.
    bool PauseBeforeRetry(CWorkerThread& thread);
    // Under the lock: the reader takes over every reload asked for so far; their count.
    int TakeOverReloadsLocked();

    CDataTable permissions_;
    uint64_t lastPrune_;
    int pendingReloads_ = 1;
    bool readerRunning_ = false;
    // A reader is being started: the object must not be replaced meanwhile.
    bool readerStarting_ = false;
    // Set by a reload: the next reader resolves every name afresh, since gids can be reused.
    bool refreshNames_ = false;
    std::chrono::milliseconds retryPause_;
    // Set (under the lock) by a reload that the running reader has not taken over: it ends the
    // reader's retry pause, so a changed table is read at once rather than after the pause.
    CEvent reloadRequested_{true};
    std::unique_ptr<CWorkerThread> reader_;
};
