#pragma once
// A TFTP server on 127.0.0.1 and a port of its own, over a scratch install folder, a real
// configuration database and a firmware store; what it records is kept for the checks. Its waits are
// shortened so that time-outs cost little.
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "FirmwareImage.h"
#include "FirmwareStore.h"
#include "FilesFixture.h"
#include "StringArrayEx.h"
#include "TftpRecords.h"
#include "TftpServer.h"
#include "testing/ScratchDir.h"
#include "testing/TempSettings.h"
#include "platform/UniqueFd.h"
#include "testing/TestTime.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CRecordingTftpRecords final : public ITftpRecords
{
public:
    void SetBootStatus(CDBThread&, const std::string& address, const std::string& status, int seconds) override
    {
        WaitWhileHeld(bootStatusGate);
        Add(bootStatus, address + " " + status + " " + std::to_string(seconds));
    }
    // Boot-status writes wait while held, as behind a busy configuration-database thread.
    void HoldBootStatus(bool hold) { Hold(bootStatusGate, hold); }
    // Failed-download records wait while held, as behind a busy history database or its master.
    void HoldHistory(bool hold) { Hold(historyGate, hold); }
    // Failed-download records waiting now.
    int HeldHistoryWrites()
    {
        std::lock_guard lock(mutex);
        return historyGate.waiting;
    }
    void AddMulticastFailure(CDBThread&, const std::string& address) override
    {
        std::lock_guard lock(mutex);
        multicastFailures.push_back(address);
    }
    bool HasMulticastFailure(CDBThread&, const std::string& address) override
    {
        std::lock_guard lock(mutex);
        return std::find(multicastFailures.begin(), multicastFailures.end(), address) != multicastFailures.end();
    }
    void AddFailedDownload(const std::string& description) override
    {
        WaitWhileHeld(historyGate);
        Add(history, description);
    }
    void WriteEventLog(int type, const std::string& text) override { Add(eventLog, std::to_string(type) + " " + text); }

    std::vector<std::string> Get(const std::vector<std::string>& list)
    {
        std::lock_guard lock(mutex);
        return list;
    }

    std::mutex mutex;
    std::vector<std::string> bootStatus, multicastFailures, history, eventLog;

private:
    struct Gate
    {
        bool held = false;
        int waiting = 0;
    };
    void Hold(Gate& gate, bool hold)
    {
        std::lock_guard lock(mutex);
        gate.held = hold;
        released.notify_all();
    }
    void WaitWhileHeld(Gate& gate)
    {
        std::unique_lock lock(mutex);
        ++gate.waiting;
        released.wait(lock, [&gate] { return !gate.held; });
        --gate.waiting;
    }

    std::condition_variable released;
    Gate bootStatusGate, historyGate;

    void Add(std::vector<std::string>& list, const std::string& line)
    {
        std::lock_guard lock(mutex);
        list.push_back(line);
    }
};

// A UDP socket of a client at the address, on a port of its own.
inline CUniqueFd ClientSocket(const std::string& address)
{
    CUniqueFd fd(socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0));
    sockaddr_in local{};
    local.sin_family = AF_INET;
    inet_pton(AF_INET, address.c_str(), &local.sin_addr);
    EXPECT_EQ(bind(fd.Get(), reinterpret_cast<sockaddr*>(&local), sizeof local), 0) << address;
    return fd;
}

// A read request with the options (names and values in turn).
inline void SendReadRequest(int fd, uint16_t port, const std::string& name, const std::vector<std::string>& options)
{
    std::string packet("\0\1", 2);
    packet += name + '\0' + "octet" + '\0';
    for (const std::string& text : options) packet += text + '\0';
    sockaddr_in server{};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    sendto(fd, packet.data(), packet.size(), 0, reinterpret_cast<const sockaddr*>(&server), sizeof server);
}

// A bound that only catches a hang.
inline std::chrono::milliseconds HangBound(int seconds = 30) { return TestTime(std::chrono::seconds(seconds)); }

// The protocol's waits, stretched: for tests whose stalled peers must still be waited for when the
// test looks, however slow the machine.
inline TftpTimings PatientTftpTimings()
{
    TftpTimings timings;
    const double scale = TestTimeScale();
    timings.lockWaitMs = int(5000 * scale);
    timings.answerWaitMs = int(3000 * scale);
    timings.sendTimeoutMs = int(3000 * scale);
    return timings;
}

inline TftpTimings ShortTftpTimings()
{
    TftpTimings timings;
    timings.lockWaitMs = 50;
    timings.lockWaits = 4;
    timings.answerWaitMs = 200;
    timings.sendTimeoutMs = 300;
    timings.listenWaitMs = 100;
    timings.statusRefreshMs = 50;
    return timings;
}

// Bytes that differ from block to block, so a lost or repeated block shows.
inline Bytes Pattern(size_t size, uint32_t seed = 1)
{
    Bytes bytes(size);
    uint32_t x = seed * 2654435761u + 1;
    for (uint8_t& b : bytes) {
        x = x * 1664525u + 1013904223u;
        b = uint8_t(x >> 24);
    }
    return bytes;
}

class TftpFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        config.SetDatabaseFile(databaseFolder.File("Corviskline.db"));
        ASSERT_TRUE(config.StartThread());
        // The server core writes the defaults row at its start.
        Sql("insert into BrevaneConfig (EnableMulticast) select 1 where not exists (select 1 from BrevaneConfig)");
    }
    void TearDown() override
    {
        records.HoldBootStatus(false);
        records.HoldHistory(false);
        server.reset();
        config.Stop(0);
    }

    void Sql(const std::string& sql)
    {
        CStringArrayEx list;
        list.push_back(sql);
        ASSERT_EQ(config.ExecuteQueriesAsSystem(list, nullptr, 0), 0) << sql;
    }

    // Starts the server in the mode given; returns its port.
    uint16_t Start(bool multicast, const std::string& extraConfig = "", const TftpTimings& timings = ShortTftpTimings())
    {
        Sql(std::string("update BrevaneConfig set EnableMulticast = ") + (multicast ? "1" : "0") + extraConfig);
        server = std::make_unique<CTftpServer>(firmware, records, install, timings);
        server->StartTftpThread(config, true);
        return WaitForPort();
    }
    uint16_t WaitForPort()
    {
        WaitUntil([this] { return server->ListenerPort() != 0; });
        return server->ListenerPort();
    }
    // What housekeeping does once a second.
    void Housekeeping(bool settingsChanged)
    {
        if (settingsChanged) server->ReadTftpSettings(config);
        if (server->ListenerRestartDue()) server->StartTftpThread(config, false);
    }
    void WaitForTransfers()
    {
        WaitUntil([this] { return server->RunningTransfers() == 0; });
    }

    void WriteFile(const std::string& name, const Bytes& bytes) { WriteFileBytes(install + name, bytes); }
    // Returns what terminals are sent: the bytes after the header up to the file's length (the
    // decryption's length), so the data with the zeros that pad it.
    Bytes WriteModule(const std::string& name, const std::string& description, const Bytes& data)
    {
        const Bytes file = moduleMaker.File(ModulePlain(description, data));
        WriteFile(name, file);
        Bytes served = data;
        served.resize(file.size() - 4 - description.size(), 0);
        return served;
    }
    // A Linux image: the whole image, kernel (segments 2-4) and ramdisk (segment 5).
    void LoadFirmware(uint32_t scale = 100)
    {
        Bytes plain = FirmwarePlain("1.0", "linux", {1, 1, 10 * scale, 20 * scale, 30 * scale, 40 * scale});
        FirmwareImage image;
        ASSERT_EQ(SplitFirmware(plain, plain.size(), image), 0);
        firmwareBytes = Bytes(image.buffer.begin() + kFirmwareVersionBlock,
                              image.buffer.begin() + kFirmwareVersionBlock + image.imageLength);
        kernelBytes = Bytes(image.buffer.begin() + image.kernelOffset,
                            image.buffer.begin() + image.kernelOffset + image.kernelLength);
        firmware.Replace(std::move(image));
    }

    CScratchDir databaseFolder;
    CScratchDir folder;
    const std::string install = folder.File("");
    // The tests' clients mostly share 127.0.0.1: the limits on what one address holds are lifted.
    CTempSettings settings{"TftpBindAddress=127.0.0.1\nTftpPort=0\nMaxTftpSharePerAddress=100\nMaxTftpWaitingPerAddress=1000\n"};
    CDBThread config;
    CFirmwareStore firmware;
    CRecordingTftpRecords records;
    std::unique_ptr<CTftpServer> server;
    pegwit_test::PegwitFileMaker moduleMaker{kDefaultModulePassPhrase};
    Bytes firmwareBytes, kernelBytes;
};
