#pragma once
// The server's installable files, on its install folder and its configuration-database thread:
// the terminal-capability file, the firmware image and its store, module files, staging and copy
// into place, deletion, configuration restore and the console file transfers. The server manager
// owns one; it sets the hooks through which installs reach the rest of the server.
#include "FileTransfer.h"
#include "FirmwareStore.h"
#include "InstallDirectory.h"
#include "InstallEvents.h"

#include <atomic>
#include <functional>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

class CDBThread;
class CDataTable;
class CServerManagerServices;
class CStringArrayEx;

class CServerFiles
{
public:
    CServerFiles(std::string installDirectory, CDBThread& configThread);
    CServerFiles(const CServerFiles&) = delete;
    CServerFiles& operator=(const CServerFiles&) = delete;

    // Hooks. Without a server manager a restore is refused; without an event hook an install logs
    // that its event was not raised.
    void SetServerManager(CServerManagerServices* manager) { m_serverManager = manager; }
    void SetInstallEventHook(InstallEventHook hook) { m_installEvent = std::move(hook); }

    const CInstallDirectory& InstallDirectory() const { return m_folder; }

    // Terminal-capability file "termcap.db".
    // Appends the INSERTs of its rows; 1 when it loaded whole, else 0. Runs no SQL.
    int LoadTermcap(const std::string& path, CStringArrayEx& statements);
    // The install folder's "termcap.db" into the capability tables in one transaction with one
    // change notification; 1 loaded, 0 not (the server must not start).
    int LoadTermcapAtStart(CDBThread& thread);
    // 0 installed; 1 with the error text set, the installed file and the rows unchanged.
    int InstallTermcapFile(const std::string& source, std::string& error, bool move);

    // Firmware "firmware.vyx". 0 loaded; -1 or -2 "Bad file format", -3 "Firmware Decryption
    // failed", -4 cannot open. A failed load keeps the store and the ServerProperties rows.
    int LoadFirmware(const std::string& path, CDBThread& thread, std::string& error);
    // 0 installed; 1 not staged; else the load's code, the old file and image kept.
    int InstallFirmwareFile(const std::string& source, std::string& error, bool move);
    // The store the file server reads through CFirmwareReader; its lock is the one FirmwareLock.
    CFirmwareStore& Firmware() { return m_firmware; }

    // Module files "*.mod". 0 installed, 1 not copied or opened, 2 "Error decrypting module
    // file\n", 4 "Module already installed".
    int InstallModule(CDBThread& thread, const std::string& source, std::string& error, bool upgrade, bool move);
    int InstallModuleFile(const std::string& source, std::string& error, bool upgrade, bool move);
    // Registers every module file of the folder (at start); one event-log entry reports them.
    void InstallAllModules(CDBThread& thread);
    // True once InstallAllModules has run.
    bool ModulesRegistered() const { return m_modulesRegistered.load(); }
    // The data part of an installed module, for the file server's "module_" names (a plain file
    // name); false when refused, missing or not decryptable.
    bool ReadModuleData(const std::string& fileName, std::vector<uint8_t>& data);

    // Report templates and query files of "ReportTemplates/", registered in `Reports` and
    // `ReportQuery`. An install gives 0, 1 when the copy failed, 4 with "Report already installed"
    // ("Report Query already installed") when the file is there and overwrite is off, or the
    // registration's result. Registering gives 0, or -1 with "Report file '<path>' not found".
    std::string ReportTemplateFolder() const { return m_folder.Path() + "ReportTemplates/"; }
    std::string ReportFolder() const { return m_folder.Path() + "Reports/"; }
    int InstallReportFile(const std::string& source, std::string& error, bool overwrite, bool move);
    int InstallReportQueryFile(const std::string& source, std::string& error, bool overwrite, bool move);
    int RegisterReport(const std::string& path, CDBThread& thread, std::string& error);
    int RegisterReportQuery(const std::string& path, CDBThread& thread, std::string& error);
    // At start: every "*Template.html", then every "*.sql"; each failure an event-log warning.
    void InstallAllReports(CDBThread& thread);

    // Install folder and staging (see CInstallDirectory).
    int CopyToInstallDirectory(const std::string& source, std::string& destination, bool overwrite, bool move)
    {
        return m_folder.CopyToInstallDirectory(source, destination, overwrite, move);
    }
    int SaveTempFile(std::string& name, size_t count, const uint8_t* bytes)
    {
        return m_folder.SaveTempFile(name, count, bytes);
    }
    void DeleteFiles(const std::vector<std::string>& names, CDataTable* result)
    {
        m_folder.DeleteFiles(names, result);
    }

    // Replaces the configuration from a database file under the caller's rights: stops the server's
    // threads, copies the file's tables in one transaction, empties TerminalArp and starts them
    // again. The restore's result (0 done); -1 without a server manager.
    int RestoreConfiguration(const std::string& path, int64_t rightsMask);
    // The same for a partner's whole copy of the configuration, installed by a page copy: the
    // file is checked before anything stops, and the database is replaced as it stands in the
    // file. The old one is kept as keepAs first unless that is empty (keptResult: 0 when kept).
    // The file is a fresh one: SQLite's files beside it are an earlier install's and go first.
    int InstallConfigurationCopy(const std::string& path, int64_t rightsMask, const std::string& keepAs,
                                 int& keptResult);

    // Console file transfers (see CFileTransfer); `owner` is the console session.
    void UploadInit(std::string& name, uint32_t size, uint32_t& lastBlock, int32_t& id, const FileTransferOwner& owner)
    {
        m_transfers.UploadInit(name, size, lastBlock, id, owner);
    }
    void UploadBlock(int32_t id, uint32_t block, uint32_t length, const uint8_t* bytes, uint32_t& status,
                     const FileTransferOwner& owner)
    {
        m_transfers.UploadBlock(id, block, length, bytes, status, owner);
    }
    bool DownloadInit(std::string& name, uint32_t& size, uint32_t& lastBlock, int32_t& id, bool deleteAfter,
                      bool secretsAllowed, const FileTransferOwner& owner)
    {
        return m_transfers.DownloadInit(name, size, lastBlock, id, deleteAfter, secretsAllowed, owner);
    }
    void DownloadInitOpenFile(FilePtr file, const std::string& name, uint32_t& size, uint32_t& lastBlock, int32_t& id,
                              const FileTransferOwner& owner)
    {
        m_transfers.DownloadInitOpenFile(std::move(file), name, size, lastBlock, id, owner);
    }
    void DownloadBlock(int32_t id, uint32_t block, std::string& bytes, uint32_t& status,
                       const FileTransferOwner& owner)
    {
        m_transfers.DownloadBlock(id, block, bytes, status, owner);
    }

private:
    // Stops the server's threads around `replace`, the database step, and starts them again.
    int ReplaceConfiguration(const std::string& path, const std::function<int()>& replace);
    void RaiseInstallEvent(const std::string& eventName, const std::string& text);
    // Runs the statements as System in one transaction with one change notification.
    int RunAsSystem(CDBThread& thread, const CStringArrayEx& statements);
    // Loads the file, recording recordedPath as the "Firmware" property.
    int LoadFirmwareAs(const std::string& path, const std::string& recordedPath, CDBThread& thread,
                       std::string& error);
    // Whether the module id is already in Modules; false when the query fails.
    bool ModuleRegistered(CDBThread& thread, const std::string& id);
    int InstallReport(const std::string& source, std::string& error, bool overwrite, bool move,
                      const char* alreadyInstalled,
                      int (CServerFiles::*registerFile)(const std::string&, CDBThread&, std::string&));
    std::vector<std::string> ModuleColumns(CDBThread& thread);

    CInstallDirectory m_folder;
    CDBThread& m_thread;
    CServerManagerServices* m_serverManager = nullptr;
    InstallEventHook m_installEvent;
    CFirmwareStore m_firmware;
    std::mutex m_firmwareLoad;
    std::atomic<bool> m_modulesRegistered{false};
    CFileTransfer m_transfers;
};
