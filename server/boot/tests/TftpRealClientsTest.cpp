// The Linux TFTP clients (tftp-hpa, atftp, curl) fetch files, modules and the firmware parts from
// both servers byte for byte.
#include "ChildProcess.h"
#include "TftpFixture.h"

#include <filesystem>

namespace {

// Fetches a fixed set of remote names with three command-line TFTP programs and compares what
// lands on disk with the bytes the server should send. Command builds a program's arguments, and
// Fetch runs it as a child process and reads the download back. The test crosses programs, names
// and block sizes, 3 x 6 x 2 = 36 fetches for each server mode.
enum class Client
{
    TftpHpa,
    Atftp,
    Curl,
};

std::vector<std::string> Command(Client client, uint16_t port, const std::string& remote, const std::string& local,
                                 int blockSize)
{
    const std::string portText = std::to_string(port);
    switch (client) {
    case Client::TftpHpa:
        // It sends no options.
        return {"tftp", "-m", "binary", "127.0.0.1", portText, "-c", "get", remote, local};
    case Client::Atftp:
        return {"atftp", "--get", "-r", remote, "-l", local, "--option", "blksize " + std::to_string(blockSize),
                "127.0.0.1", portText};
    case Client::Curl:
        return {"curl", "-sS", "--fail", "-o", local, "--tftp-blksize", std::to_string(blockSize),
                "tftp://127.0.0.1:" + portText + "/" + remote};
    }
    return {};
}

const char* Name(Client client)
{
    return client == Client::TftpHpa ? "tftp-hpa" : client == Client::Atftp ? "atftp" : "curl";
}

class TftpRealClients : public TftpFixture, public ::testing::WithParamInterface<bool>
{
protected:
    Bytes Fetch(Client client, uint16_t port, const std::string& remote, int blockSize)
    {
        const std::string local = downloads.File("out");
        // Each fetch writes to the same path, so the earlier download goes first; otherwise a
        // client that wrote nothing would be judged by the last one's bytes.
        std::filesystem::remove(local);
        const int status = RunChild(Command(client, port, remote, local, blockSize), 30);
        EXPECT_EQ(status, 0) << Name(client) << " " << remote;
        // tftp-hpa exits 0 whatever happened: the bytes tell.
        return ReadFileBytes(local);
    }

    CScratchDir downloads;
};

TEST_P(TftpRealClients, FetchFilesModulesAndFirmwareByteForByte)
{
    // exact is 2856 bytes: at block size 1428 its last data block is full, so an empty block must
    // follow to end the transfer, while at 512 it ends with 296 bytes.
    const Bytes plain = Pattern(100000), exact = Pattern(2 * 1428, 2), empty;

    WriteFile("plain.bin", plain);
    WriteFile("exact.bin", exact);
    WriteFile("empty.bin", empty);
    // The download is compared with what WriteModule returns, not with the file it writes, which
    // is encrypted and starts with a header.
    const Bytes moduleData = WriteModule("video.mod", "ModID\tvideo\n", Pattern(7000, 3));
    LoadFirmware();
    const uint16_t port = Start(GetParam());
    ASSERT_NE(port, 0);
    const std::vector<std::pair<std::string, const Bytes*>> files = {
        {"plain.bin", &plain},          {"exact.bin", &exact},
        {"empty.bin", &empty},          {"module_video.mod", &moduleData},
        {"firmware.vyx", &firmwareBytes}, {"Firmware.Vyx.Kernel", &kernelBytes}};
    // For tftp-hpa both block sizes make the same request, as Command leaves the size out of its
    // arguments.
    for (Client client : {Client::TftpHpa, Client::Atftp, Client::Curl})
        for (const auto& [remote, bytes] : files)
            for (int blockSize : {512, 1428})
                EXPECT_TRUE(Fetch(client, port, remote, blockSize) == *bytes)
                    << Name(client) << " " << remote << " blksize " << blockSize;
}

INSTANTIATE_TEST_SUITE_P(BothServers, TftpRealClients, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MulticastCapable" : "Unicast"; });

}  // namespace
