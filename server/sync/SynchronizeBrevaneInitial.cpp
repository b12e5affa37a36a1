// The slave's first copy of its master: equal schema versions, the installed files brought level,
// the configuration database copied and installed, then the master told it is done. Everything
// runs on the link's thread; its message loop keeps serving the peer while it waits.
#include "SynchronizeBrevane.h"

#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "InstallDirectory.h"
#include "InstallName.h"
#include "LogFile.h"
#include "StagedCopies.h"
#include "SyncFileAnswerHead.h"
#include "SyncMessageCodes.h"
#include "SyncPayload.h"
#include "SyncSettings.h"
#include "VersionString.h"

#include "platform/UniqueFd.h"

#include <strings.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <utility>
#include <vector>

namespace {

// The table's rows by the given query, locally; false when it failed.
bool SelectLocal(CDBThread& db, const std::string& sql, CDataTable& rows)
{
    CBrevaneQuery query;
    query.SetSql(sql);
    return query.ExecuteInto(db, rows) == 0;
}

int64_t FindModule(const CDataTable& rows, const std::string& id)
{
    for (int64_t row = 0; row < rows.GetRowCount(); ++row)
        if (strcasecmp(rows.GetStringAt(row, 0).c_str(), id.c_str()) == 0) return row;
    return -1;
}

}  // namespace

int CSynchronizeBrevane::SubmitQueryDirect(const std::string& sql, CDataTable& result)
{
    SyncRequestRecord record;
    record.userName = "System";
    record.rightsMask = kSyncAllRights;
    record.sql = sql;
    const int index = m_nextIndex;
    TerminalMonitorMsg out;
    const uint16_t flags = kSyncWantsResult | (m_encryptedSending ? kSyncEncrypted : 0);
    if (!BuildRequest(WM_USER_SQL_MSG, record, flags, out)) return -1;
    Transmit(out);
    if (!DoMessageQueue(GetSyncRequestTimeoutMs(), SYNC_MSG_SUBMIT_QUERY, index)) return -1;
    CSyncPayloadReader reader(m_message);
    reader.U32();
    const int read = result.FromBuffer(reader.BlockText());
    return read == 0 && !reader.IsMalformed() ? 0 : -1;
}

int CSynchronizeBrevane::GetFile(const std::string& name, std::string& staged)
{
    const uint32_t index = static_cast<uint32_t>(m_nextIndex++);
    TerminalMonitorMsg out;
    const uint16_t flags = kSyncRequest | (m_encryptedSending ? kSyncEncrypted : 0);
    if (!CSyncPayloadWriter(out, SYNC_MSG_GET_FILE, flags).U32(index).Text(name).Finish()) return -1;
    Transmit(out);
    m_awaitedFile = AwaitedFile{index, name};
    const bool answered = DoMessageQueue(GetSyncRequestTimeoutMs(), SYNC_MSG_GET_FILE, static_cast<int>(index));
    const AwaitedFile awaited = *std::exchange(m_awaitedFile, std::nullopt);
    if (!answered) return -1;
    if (m_message.GetFlags() & kSyncRejected)
    {
        GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::GetFile() - the master refused %s\n", name.c_str());
        return -1;
    }
    staged = name;
    const CInstallDirectory folder(m_env.installDirectory);
    int saved = -1;
    if (awaited.received)
    {
        staged = awaited.name;
        saved = awaited.saved;
    }
    else
    {
        CSyncPayloadReader reader(m_message);
        reader.U32();
        const std::string_view content = reader.BlockText();
        if (reader.IsMalformed()) return -1;
        saved = folder.SaveTempFile(staged, content.size(), reinterpret_cast<const uint8_t*>(content.data()));
    }
    if (saved == 0) return 0;
    // A full disk: what part of the file was written only takes room.
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::GetFile() - %s could not be stored (%d)\n", name.c_str(), saved);
    folder.RemoveStagedFile(name);
    return -2;
}

namespace {

constexpr size_t kFilePiece = 1 << 20;

}  // namespace

bool CSynchronizeBrevane::NextIsAwaitedFile()
{
    if (!m_awaitedFile || m_awaitedFile->received) return false;
    uint8_t head[kFileAnswerHeadSize];
    if (recv(m_socket.GetHandle(), head, sizeof head, MSG_PEEK | MSG_DONTWAIT) != static_cast<ssize_t>(sizeof head))
        return false;
    return PlainFileAnswerLength(head, m_awaitedFile->index, m_socket.GetMaxPayload()).has_value();
}

int CSynchronizeBrevane::ReceiveAwaitedFile()
{
    const int timeout = m_socket.GetReceiveTimeout();
    uint8_t head[kFileAnswerHeadSize];
    if (m_socket.ReceiveAll(head, static_cast<int>(sizeof head), 0, timeout) != static_cast<int>(sizeof head)) return -1;
    AwaitedFile& awaited = *m_awaitedFile;
    // The bytes peeked before.
    const std::optional<uint32_t> length = PlainFileAnswerLength(head, awaited.index, 0);
    if (!length) return -1;
    const CUniqueFd file = CInstallDirectory(m_env.installDirectory).CreateTempFile(awaited.name);
    awaited.saved = file.Get() >= 0 ? 0 : -1;
    std::vector<uint8_t> piece(std::min<size_t>(*length, kFilePiece));
    for (size_t left = *length; left > 0;)
    {
        const int n = static_cast<int>(std::min(left, piece.size()));
        if (m_socket.ReceiveAll(piece.data(), n, 0, timeout) != n)
        {
            // Half a file is no file: nothing of it stays staged.
            if (file.Get() >= 0) ::unlink(awaited.name.c_str());
            return -1;
        }
        // A file that cannot be written is still read to its end: the next message follows it.
        if (awaited.saved == 0 && !CInstallDirectory::WriteAll(file.Get(), piece.data(), static_cast<size_t>(n)))
            awaited.saved = -2;
        left -= static_cast<size_t>(n);
    }
    awaited.received = true;
    // What the loop and the answer's parser see: the answer without its content.
    CSyncPayloadWriter(m_message, SYNC_MSG_GET_FILE, static_cast<uint16_t>(head[2] << 8 | head[3]))
        .U32(awaited.index)
        .U32(0)
        .Finish();
    return 1;
}

bool CSynchronizeBrevane::CheckDatabaseVersion()
{
    const char* sql = "Select * from Version";
    CDataTable local;
    CDataTable master;
    if (!SelectLocal(m_env.config, sql, local) || SubmitQueryDirect(sql, master) != 0) return false;
    if (local.GetRowCount() == 0 || master.GetRowCount() == 0 || local.GetColumnCount() == 0 || master.GetColumnCount() == 0)
        return false;
    return local.GetInt64At(0, 0) == master.GetInt64At(0, 0);
}

int CSynchronizeBrevane::GetFileAndInstall(const std::string& folder, const std::string& name, const std::string& type)
{
    // Names from the master's rows go through the same rule as every name from outside.
    const auto clean = NormalizeInstallName(folder + name);
    if (!clean || IsProtectedInstallFile(*clean))
    {
        GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::GetFileAndInstall() - name refused: %s%s\n", folder.c_str(), name.c_str());
        return -1;
    }
    std::string staged;
    const int received = GetFile(*clean, staged);
    if (received == -1) return -1;
    // One that came but could not be stored does not install, and does not end the copy.
    std::string text = "it could not be stored";
    const int installed =
        received == 0 ? InstallReceivedFile(staged.substr(staged.find_last_of('/') + 1), type, text) : received;
    if (installed != 0)
        GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::GetFileAndInstall() - %s not installed (%d): %s\n", clean->c_str(),
                         installed, text.c_str());
    return 0;
}

int CSynchronizeBrevane::SyncFiles()
{
    const std::string versions =
        "Select (Select Value from ServerProperties where Property='FirmwareVersion') as FirmwareVersion, "
        "(Select V1 from TerminalCapabilities where Model='INTERNAL' and Attribute='VERSION') as TermcapVersion";
    CDataTable local;
    CDataTable master;
    if (SubmitQueryDirect(versions, master) != 0 || master.GetRowCount() == 0) return -1;
    SelectLocal(m_env.config, versions, local);
    const auto version = [](const CDataTable& rows, int column) {
        return rows.GetRowCount() > 0 ? rows.GetStringAt(0, column) : std::string();
    };
    struct Item
    {
        int column;
        bool dropFirst;
        const char* file;
        const char* type;
    };
    for (const Item& item : {Item{0, true, "firmware.vyx", "firmware"}, Item{1, false, "termcap.db", "termcap"}})
    {
        std::string mine = version(local, item.column);
        std::string theirs = version(master, item.column);
        if (item.dropFirst)
        {
            mine = mine.empty() ? mine : mine.substr(1);
            theirs = theirs.empty() ? theirs : theirs.substr(1);
        }
        if (mine == theirs) continue;
        if (CVersionString(mine).Compare(theirs) < 0)
        {
            if (GetFileAndInstall("", item.file, item.type) != 0) return -1;
            continue;
        }
        // The newer file is this server's: the master installs it and passes it on.
        SyncRequestRecord record;
        record.filePath = m_env.installDirectory + item.file;
        record.fileName = item.file;
        record.fileType = item.type;
        TerminalMonitorMsg out;
        if (BuildRequest(WM_USER_SYNC_SENDFILE, record, kSyncWantsResult | (m_encryptedSending ? kSyncEncrypted : 0), out))
            Transmit(out);
    }

    CDataTable localModules;
    CDataTable masterModules;
    const char* modules = "Select ModId, Version, Download from Modules";
    if (SubmitQueryDirect(modules, masterModules) != 0) return -1;
    SelectLocal(m_env.config, modules, localModules);
    for (int64_t row = 0; row < masterModules.GetRowCount(); ++row)
        if (FindModule(localModules, masterModules.GetStringAt(row, 0)) < 0 &&
            GetFileAndInstall("", masterModules.GetStringAt(row, 2), "module") != 0)
            return -1;
    for (int64_t row = 0; row < localModules.GetRowCount(); ++row)
    {
        const int64_t theirs = FindModule(masterModules, localModules.GetStringAt(row, 0));
        if (theirs >= 0 && localModules.GetStringAt(row, 1) != masterModules.GetStringAt(theirs, 1) &&
            GetFileAndInstall("", localModules.GetStringAt(row, 2), "module") != 0)
            return -1;
    }

    for (const auto& [sql, type] : {std::pair{"Select Template from Reports", "report"}, std::pair{"Select file from ReportQuery", "reportquery"}})
    {
        CDataTable reports;
        if (SubmitQueryDirect(sql, reports) != 0) return -1;
        for (int64_t row = 0; row < reports.GetRowCount(); ++row)
            if (GetFileAndInstall("ReportTemplates/", reports.GetStringAt(row, 0), type) != 0) return -1;
    }
    return 0;
}

void CSynchronizeBrevane::ApplyDeferredChanges()
{
    std::vector<TerminalMonitorMsg> changes;
    changes.swap(m_deferredChanges);
    m_deferChanges = false;
    GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::InitialSync() - %zu changes made since the copy\n", changes.size());
    for (TerminalMonitorMsg& change : changes)
    {
        m_message = std::move(change);
        int index = -1;
        ParseMessage(index);
    }
}

CSynchronizeBrevane::CopyOutcome CSynchronizeBrevane::InitialSync()
{
    m_synchronising = true;
    m_synchronised = false;
    m_deferChanges = true;
    m_deferredChanges.clear();
    m_copyWanted = false;
    m_env.manager.UpdateSyncState();
    try
    {
        TerminalMonitorMsg start;
        // A server that gave way says whether it has writes to replay: the master and its other
        // slaves lack them until then.
        CSyncPayloadWriter(start, SYNC_MSG_START_SYNC, kSyncRequest).U32(m_env.manager.HasKeptWrites() ? 1 : 0).Finish();
        Transmit(start);
        if (SyncFiles() != 0)
        {
            m_synchronising = false;
            return CopyOutcome::Failed;
        }
        // The master sends no change from message 15 until it takes its copy, so what came before
        // these answers (still on its way after an earlier copy, when this is a retry) is in the
        // copy. Changes made once the copy is taken may come before its answer: they stay.
        m_deferredChanges.clear();
        std::string staged;
        const int received = GetFile(kReceivedCopyName, staged);
        if (received == -1)
        {
            m_synchronising = false;
            return CopyOutcome::Failed;
        }
        // A copy that came but could not be stored (a full disk) is one that did not install.
        const int installed =
            received == 0 ? InstallDatabase(staged.substr(staged.find_last_of('/') + 1), true) : received;
        if (installed != 0)
        {
            // A slave must not report itself a copy of a master it is not: the copy is tried again.
            const std::string text = "The configuration copied from " + GetPeerAddress() + " was not installed (" +
                                     std::to_string(installed) + ")";
            GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::InitialSync() - %s\n", text.c_str());
            if (m_installFailures++ == 0) m_env.core.AddSyncEvent("Synchronization Failed", text);
            m_synchronising = false;
            return CopyOutcome::NotInstalled;
        }
        ApplyDeferredChanges();
        // One of them could not be made here: the copy is asked again (the failure is recorded).
        if (m_copyWanted)
        {
            m_synchronising = false;
            return CopyOutcome::NotInstalled;
        }
        TerminalMonitorMsg end;
        CSyncPayloadWriter(end, SYNC_MSG_END_SYNC, kSyncRequest).Finish();
        Transmit(end);
    }
    catch (...)
    {
        m_synchronising = false;
        m_synchronised = false;
        throw;
    }
    // The replay is under way before the link reads ready: this server's next writes wait
    // behind it, so the master gets the kept ones first.
    m_env.manager.ReplayOntoMaster(m_keptCopy);
    m_installFailures = 0;
    m_synchronising = false;
    m_synchronised = true;
    m_env.core.SetConfigurationReplaced();
    m_env.manager.UpdateSyncState();
    return CopyOutcome::Installed;
}

bool CSynchronizeBrevane::TakeMastersCopy()
{
    int pauseMs = kInstallRetryFirstMs;
    for (;;)
    {
        const CopyOutcome outcome = InitialSync();
        if (outcome != CopyOutcome::NotInstalled) return outcome == CopyOutcome::Installed;
        // Ending the session would leave this server master beside its partner, taking writes the
        // partner never sees: it stays a slave that is not synchronised, and tries again.
        m_failed = true;
        m_env.manager.UpdateSyncState();
        GetLogFile().Log(LOG_SYNC, "CSynchronizeBrevane::InitialSync() - the copy of %s is asked again in %d ms\n",
                         GetPeerAddress().c_str(), pauseMs);
        DoMessageQueue(pauseMs, 0, 0);
        m_failed = false;
        pauseMs = std::min(pauseMs * 2, kInstallRetryLastMs);
    }
}
