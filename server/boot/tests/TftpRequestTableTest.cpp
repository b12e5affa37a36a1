// What each of the two servers answers to a table of requests: block sizes, refused names and
// files, writes, and the firmware before it is loaded.
#include "TftpFixture.h"
#include "TftpSimulator.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

namespace {

// Sends a table of requests to a running server and checks the answer to each, once per server
// mode. A row holds the request and the text expected from either server. Outcome turns a client's
// result into text of the same form, so one string comparison covers negotiated block sizes and
// errors alike. For requests that succeed, the bytes received are compared too, and at the end the
// event log is checked for the missing file.
struct RequestCase
{
    std::string name;
    std::vector<std::pair<std::string, std::string>> options;
    // TFTP's code 1 asks to read and 2 to write.
    uint16_t opcode = 1;
    // Unicast server, then multicast-capable server: the OACK's blksize ("" for none), or the error.
    std::string unicast;
    std::string multicastCapable;
};

// The unicast server tells a path separator (error 4) from a file it will not serve or find (error
// 1), while the multicast-capable one answers File Error to both. Sizes too large come down to
// 1432 on both; 0, -5 and abc give 512. Below 512 they differ: 256 is raised to 512 only by the
// multicast-capable server.
const std::vector<RequestCase> kCases = {
    {"plain.bin", {}, 1, "blksize 512", "no OACK"},
    {"plain.bin", {{"blksize", "256"}}, 1, "no OACK", "blksize 512"},
    {"plain.bin", {{"blksize", "100"}}, 1, "no OACK", "blksize 512"},
    {"plain.bin", {{"blksize", "8192"}}, 1, "blksize 1432", "blksize 1432"},
    {"plain.bin", {{"BLKSIZE", "0"}}, 1, "blksize 512", "blksize 512"},
    {"plain.bin", {{"blksize", "-5"}}, 1, "blksize 512", "blksize 512"},
    {"plain.bin", {{"blksize", "abc"}}, 1, "blksize 512", "blksize 512"},
    {"plain.bin", {{"blksize", "99999"}}, 1, "blksize 1432", "blksize 1432"},
    {"plain.bin", {{"tsize", "0"}, {"timeout", "5"}}, 1, "blksize 512", "no OACK"},
    {"plain.bin", {}, 2, "error 4 Server Only Supports Reads!", "error 4 Server Only Supports Reads!"},
    {"..\\boot.ini", {}, 1, "error 4 Invalid filename", "error 4 File Error"},
    {"a/b", {}, 1, "error 4 Invalid filename", "error 4 File Error"},
    {"module_x/y", {}, 1, "error 4 Invalid filename", "error 4 File Error"},
    {"Corviskline.db", {}, 1, "error 1 File Not Found.", "error 4 File Error"},
    {"brevane.conf", {}, 1, "error 1 File Not Found.", "error 4 File Error"},
    {"Backup_1.db", {}, 1, "error 1 File Not Found.", "error 4 File Error"},
    {"backup.txt", {}, 1, "error 1 File Not Found.", "error 4 File Error"},
    {"copy-journal", {}, 1, "error 1 File Not Found.", "error 4 File Error"},
    {"Corviskline.cfg", {}, 1, "error 1 File Not Found.", "error 4 File Error"},
    {".x", {}, 1, "error 1 File Not Found.", "error 4 File Error"},
    {"..", {}, 1, "error 1 File Not Found.", "error 4 File Error"},
    {"link.bin", {}, 1, "error 1 File Not Found.", "error 4 File Error"},
    {"folder", {}, 1, "error 1 File Not Found.", "error 4 File Error"},
    {"fifo", {}, 1, "error 1 File Not Found.", "error 4 File Error"},
    {"tab\tname", {}, 1, "error 1 File Not Found.", "error 4 File Error"},
    {"missing.bin", {}, 1, "error 1 File Not Found.", "error 4 File Error"},
    {"module_missing.mod", {}, 1, "error 1 File Not Found.", "error 4 File Error"},
    {"FIRMWARE.VYX", {}, 1, "error 1 Firmware not ready.", "error 4 File Error"},
    {"plain.bin", {{std::string(56, 'o'), "1"}}, 1, "error 4 Illegal TFTP operation", "error 4 Illegal TFTP operation"},
    {"plain.bin", {{"model", std::string(51, 'm')}}, 1, "blksize 512", "error 4 Illegal TFTP operation"},
};

class TftpRequestTable : public TftpFixture, public ::testing::WithParamInterface<bool>
{
protected:
    // Files that the table expects to be refused are really created here, so that their rows test
    // the refusal and not mere absence. missing.bin and module_missing.mod must stay uncreated for
    // their rows to hold.
    void MakeFolder()
    {
        WriteFile("plain.bin", plain);
        WriteFile("Corviskline.db", Pattern(100));
        WriteFile("brevane.conf", Pattern(100));
        // Database copies by their first bytes, whatever their names, and the old configuration.
        const auto startingWith = [](std::string start) {
            Bytes bytes(start.begin(), start.end());
            bytes.resize(200, 'x');
            return bytes;
        };
        // The length of 16 keeps the closing zero byte, at which a string made from the bare
        // literal would stop.
        WriteFile("Backup_1.db", startingWith(std::string("SQLite format 3\0", 16)));
        WriteFile("backup.txt", startingWith(std::string("Corviskline 3.X\0", 16)));
        // None of these eight bytes is zero, so the literal needs no length.
        WriteFile("copy-journal", startingWith("\xd9\xd5\x05\xf9\x20\xa1\x63\xd7"));
        WriteFile("Corviskline.cfg", Pattern(100));
        WriteFile(".x", Pattern(100));
        WriteFile("target.bin", Pattern(100));
        // The link leads to an existing regular file, so a dangling link cannot be the reason for
        // the refusal.
        std::filesystem::create_symlink(install + "target.bin", install + "link.bin");
        std::filesystem::create_directory(install + "folder");
        // Nothing ever writes to the fifo. A plain blocking open for reading would wait for a
        // writer, so this row also shows that the server answers without one.
        ASSERT_EQ(mkfifo((install + "fifo").c_str(), 0600), 0);
        WriteFile("tab\tname", Pattern(100));
    }

    static std::string Outcome(const tftpsim::ClientResult& result)
    {
        // The server's error comes first because its code and message are what the table lists, as
        // in "error 4 File Error". Any other failure becomes "failed: ...", which matches no row,
        // so the mismatch prints the reason.
        if (result.errorCode >= 0) return "error " + std::to_string(result.errorCode) + " " + result.errorMessage;
        if (!result.ok) return "failed: " + result.failure;
        const std::string blksize = tftpsim::OackValue(result, "blksize");
        return blksize.empty() ? "no OACK" : "blksize " + blksize;
    }

    // 3000 bytes take several blocks at either size and end in a short one: 5 x 512 + 440, or 2 x
    // 1432 + 136.
    const Bytes plain = Pattern(3000);
};

TEST_P(TftpRequestTable, EachRequestGetsItsAnswer)
{
    const bool multicastCapable = GetParam();
    MakeFolder();
    // The firmware store is still empty here, as LoadFirmware is not called; the FIRMWARE.VYX row
    // depends on that.
    const uint16_t port = Start(multicastCapable);
    ASSERT_NE(port, 0);
    std::vector<tftpsim::ClientSpec> specs;
    for (const RequestCase& c : kCases) {
        tftpsim::ClientSpec spec;
        spec.fileName = c.name;
        spec.options = c.options;
        spec.opcode = c.opcode;
        spec.giveUpMs = 3000;
        specs.push_back(spec);
    }
    // The loop below pairs results with rows by index, so specs has to keep the table's order.
    const auto results = tftpsim::RunClients("127.0.0.1", port, specs);
    for (size_t i = 0; i < kCases.size(); ++i) {
        const RequestCase& c = kCases[i];
        EXPECT_EQ(Outcome(results[i]), multicastCapable ? c.multicastCapable : c.unicast)
            << c.name << (c.options.empty() ? "" : " " + c.options[0].first + "=" + c.options[0].second);
        // A refused request has no data to compare; its text was checked above.
        if (!results[i].ok) continue;
        // The unicast server sends blocks below 512 bytes without an OACK: a client that asked for
        // them must know its size; a standard client takes the first block for the last.
        const std::string asked = c.options.empty() ? "" : c.options[0].second;
        // Only the two texts "256" and "100" reach stoul, so a value such as "abc" cannot make it
        // throw. With 256, the first 256 of the 3000 bytes are expected; 0 stands for the whole
        // file.
        const size_t firstBlock = !multicastCapable && (asked == "256" || asked == "100") ? std::stoul(asked) : 0;
        EXPECT_EQ(results[i].data, firstBlock ? Bytes(plain.begin(), plain.begin() + long(firstBlock)) : plain)
            << c.name << " " << asked;
    }
    // A client may have its answer before the server's transfer has ended, so the log is read only
    // once no transfer is running.
    WaitForTransfers();
    const auto log = records.Get(records.eventLog);
    // The leading 2 is the event type, which the recorder puts before the text. The table asks for
    // missing.bin once, so a repeated log line fails the check as well as an absent one.
    const std::string missing = multicastCapable ? "2 TFTP: File " + install + "missing.bin not found"
                                                 : "2 File " + install + "missing.bin not found. Requested by "
                                                   "Terminal at IP 127.0.0.1";
    EXPECT_EQ(std::count(log.begin(), log.end(), missing), 1);
}

// The parameter sets EnableMulticast through Start and also picks the column of expected answers.
INSTANTIATE_TEST_SUITE_P(BothServers, TftpRequestTable, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "MulticastCapable" : "Unicast"; });

}  // namespace
