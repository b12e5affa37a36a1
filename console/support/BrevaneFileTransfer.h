#pragma once
// Whole files between the console and one server, block by block through the server's transfer
// calls, and the server's install procedures on a file that has arrived. An upload leaves the
// server's staging path in the caller's name, which every install then takes.
#include "ServerRef.h"

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

class CDataTable;
class IProgressDlg;
class QWidget;

class CBrevaneFileTransfer
{
public:
    explicit CBrevaneFileTransfer(CServer* server = nullptr, QWidget* parent = nullptr)
        : m_server(server), m_parent(parent)
    {
    }
    virtual ~CBrevaneFileTransfer() = default;

    void SetServer(CServer* server) { m_server = server; }
    void SetParent(QWidget* parent) { m_parent = parent; }
    int MessageBox(const std::string& text, const std::string& caption, unsigned type);

    // True when the server took the whole file.
    bool UploadFile(std::string& path, IProgressDlg* progress);
    bool UploadBuffer(std::string& name, const std::string& bytes, IProgressDlg* progress);
    // True with the whole file, exactly as large as the server announced it.
    bool DownloadBuffer(const std::string& name, std::string& bytes, bool deleteAfter, IProgressDlg* progress);
    bool DownloadFile(const std::string& name, const std::string& localPath, bool deleteAfter, IProgressDlg* progress);

    // The procedure's "Result" text; "Error installing file" when it gave none.
    std::string ExecuteInstall(const std::string& procedure, const std::string& first, const std::string& second);
    std::string ExecuteInstallFile(const std::string& procedure, const std::string& source,
                                   const std::string& destination, bool overwrite);
    // 0 when installed, else 1; the quiet forms give the text and show nothing.
    int InstallFirmware(const std::string& path);
    std::string InstallFirmwareQuiet(const std::string& path);
    int InstallReportFile(const std::string& path, bool queryFile);
    int InstallConfiguration(const std::string& path);
    int InstallConfigurationQuiet(const std::string& path);
    int InstallTermcap(const std::string& path);
    std::string InstallTermcapQuiet(const std::string& path);
    void InstallFile(const std::string& path, const std::string& destination);
    // True when the server installed it.
    bool InstallModule(const std::string& path);

private:
    using BlockReader = std::function<bool(uint64_t offset, size_t length, std::string& block)>;
    // Sends the blocks from the one after lastBlock on; the outcome of the upload.
    bool SendBlocks(int32_t id, uint32_t lastBlock, uint64_t size, uint32_t block, const BlockReader& read,
                    IProgressDlg& progress);
    // The procedure's answer; none when the call failed.
    std::optional<std::string> RunInstall(const std::string& procedure, const CDataTable& input);
    // Runs the integrity check; with report, shows what it changed.
    void IntegrityCheck(bool idTable, bool report);
    bool Connected() const;

    // A box between two calls runs events: the server may be removed meanwhile.
    CServerRef m_server;
    QWidget* m_parent;
};

// The block size of a transfer of the size given.
uint32_t TransferBlockSize(uint64_t size);
