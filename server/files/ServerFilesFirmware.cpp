/*
 * Loads an encrypted firmware image into the in-memory store and installs a new one over the old.
 * Both ways in take m_firmwareLoad and then run the same loader, which decrypts, splits, writes
 * two ServerProperties rows and only then swaps the store. An install loads from a staged copy, so
 * the file in place is replaced only after the new one has proved loadable.
 */
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "EventLog.h"
#include "FilePtr.h"
#include "FirmwareImage.h"
#include "LogFile.h"
#include "PassPhrases.h"
#include "ServerFiles.h"

#include <cerrno>
#include <cstdio>

namespace {

const char* const kFirmwareName = "firmware.vyx";
const char* const kStagedFirmwareName = "temporaryfirmware";

void WriteProperty(CBrevaneQuery& query, CDBThread& thread, const char* property, const std::string& value)
{
    query.Reset();
    query.SetTable("ServerProperties", CConstructSql::StatementReplace);
    query.AddValueString("Property", property, true);
    query.AddValueString("Value", value, true);
    query.Execute(thread);
}

}  // namespace

int CServerFiles::LoadFirmware(const std::string& path, CDBThread& thread, std::string& error)
{
    // LoadFirmwareAs takes no lock itself, because InstallFirmwareFile calls it with this one
    // already held and a std::mutex cannot be locked twice by one thread.
    const std::lock_guard load(m_firmwareLoad);
    return LoadFirmwareAs(path, path, thread, error);
}

int CServerFiles::LoadFirmwareAs(const std::string& path, const std::string& recordedPath, CDBThread& thread,
                                 std::string& error)
{
    // This open is only a probe, and errno has to be read before another call can change it. The
    // result is -4 whatever the cause; only the event text tells an absent file from another
    // failure.
    if (!FilePtr(std::fopen(path.c_str(), "rb"))) {
        const bool absent = errno == ENOENT;
        WriteEventLogEntry(EVENTLOG_ERROR_TYPE,
                           "Unable to open firmware file '" + path + "'." +
                               (absent ? " There is none yet, as expected in a new install folder: terminals boot once "
                                         "firmware is installed (Install > Firmware in Corviskline)."
                                       : ""));
        error = "Unabled to open firmware file";
        return -4;
    }
    std::vector<uint8_t> buffer;
    size_t size = 0;
    FirmwareImage image;
    int code = DecryptFirmware(path, GetFirmwarePassPhrase(), buffer, size);
    // Splitting runs only after a successful decryption, so code holds the first failure.
    if (code == 0) code = SplitFirmware(buffer, size, image);
    if (code != 0) {
        WriteEventLogEntry(EVENTLOG_ERROR_TYPE, "Unable to load firmware '" + path + "'. Error code " + std::to_string(code));
        error = code == -3 ? "Firmware Decryption failed" : "Bad file format";
        return code;
    }
    CBrevaneQuery query;
    WriteProperty(query, thread, "Firmware", recordedPath);
    // The version has to be read before Replace, which is given the image by move.
    WriteProperty(query, thread, "FirmwareVersion", image.version);
    m_firmware.Replace(std::move(image));
    return 0;
}

int CServerFiles::InstallFirmwareFile(const std::string& source, std::string& error, bool move)
{
    std::string staged = m_folder.Path() + kStagedFirmwareName;
    if (m_folder.CopyToInstallDirectory(source, staged, true, move) != 0) return 1;
    const std::lock_guard load(m_firmwareLoad);
    const std::string installed = m_folder.Path() + kFirmwareName;
    // The image is loaded from the staged copy but known by the name it is about to take.
    const int code = LoadFirmwareAs(staged, installed, m_thread, error);
    if (code != 0) return code;
    if (std::rename(staged.c_str(), installed.c_str()) != 0)
        GetLogFile().LogAlways("%s could not replace %s\n", staged.c_str(), installed.c_str());
    RaiseInstallEvent("INSTALLFIRMWAREEVENT", "New firmware installed");
    return 0;
}
