// A slave whose configuration file has another page size than its master's copy (made elsewhere,
// or by an older tool) takes the copy all the same, and never acts as master beside its partner:
// after its first election there is one master throughout, and every acknowledged write, made on
// either server while the slave restarts and copies, ends up on both.
#include "AcknowledgedWrites.h"

#include <sqlite3.h>

#include <fstream>

namespace {

using namespace std::chrono_literals;

constexpr int kOtherPageSize = 1024;

// Rewrites a stopped server's database with another page size, its own 16-byte header kept.
::testing::AssertionResult RewriteWithPageSize(const std::string& path, int pageSize)
{
    char own[16] = {};
    {
        std::ifstream in(path, std::ios::binary);
        in.read(own, sizeof own);
        if (!in) return ::testing::AssertionFailure() << "cannot read " << path;
    }
    const auto writeHeader = [&](const char* header) {
        std::fstream out(path, std::ios::binary | std::ios::in | std::ios::out);
        out.write(header, 16);
        return static_cast<bool>(out);
    };
    if (!writeHeader("SQLite format 3")) return ::testing::AssertionFailure() << "cannot write " << path;
    sqlite3* db = nullptr;
    int rc = sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READWRITE, "unix");
    const std::string sql = "PRAGMA journal_mode=DELETE; PRAGMA page_size=" + std::to_string(pageSize) +
                            "; VACUUM; PRAGMA journal_mode=WAL";
    if (rc == SQLITE_OK) rc = sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr);
    const std::string error = db ? sqlite3_errmsg(db) : "";
    sqlite3_close(db);
    if (rc != SQLITE_OK) return ::testing::AssertionFailure() << path << ": " << error;
    if (!writeHeader(own)) return ::testing::AssertionFailure() << "cannot put the header back on " << path;
    return ::testing::AssertionSuccess();
}

int PageSize(const std::string& path)
{
    unsigned char bytes[18] = {};
    std::ifstream(path, std::ios::binary).read(reinterpret_cast<char*>(bytes), sizeof bytes);
    return bytes[16] << 8 | bytes[17];
}

class SyncPageSize : public AcknowledgedWrites
{
};

TEST_F(SyncPageSize, ASlaveOfAnotherPageSizeTakesTheCopyAndNeverActsAsMasterBesideItsPartner)
{
    ASSERT_NO_FATAL_FAILURE(StartGroup(2));
    CBrevaneNode& master = Node(0);
    CBrevaneNode& slave = Node(1);
    StartWriter("master", 0, false);
    StartWriter("master list", 0, true);
    StartWriter("slave", 1, false);
    ASSERT_TRUE(EveryWriterAcknowledged());

    writers.back()->stop = true;
    ASSERT_EQ(slave.Stop(), std::optional<int>(0)) << slave.Output();
    ASSERT_TRUE(RewriteWithPageSize(slave.File("Corviskline.db"), kOtherPageSize));
    ASSERT_TRUE(slave.Start());
    StartWriter("slave restarted", 1, false);

    // Until its first election the restarted server is master of its own; from then on the two
    // never both read "Master", while the copy installs and for a while after.
    bool elected = false;
    int bothMaster = 0;
    const auto watch = [&] {
        const std::string slaveMode = slave.Property("SyncMode");
        elected = elected || slaveMode == "Slave";
        if (elected && slaveMode == "Master" && master.Property("SyncMode") == "Master") ++bothMaster;
    };
    ASSERT_TRUE(WaitFor([&] {
        watch();
        return slave.Property("SyncMode") == "Slave" && slave.Property("SyncState") == "Synchronized";
    }, 120s)) << slave.Property("SyncMode") << ", " << slave.Property("SyncState") << "\n" << slave.LogTail();
    // The watch goes on until the master reads "Synchronized" too and every writer has had two more
    // writes acknowledged.
    ASSERT_TRUE(WaitFor([&] {
        watch();
        return master.Property("SyncMode") == "Master" && master.Property("SyncState") == "Synchronized";
    }, 60s)) << master.Property("SyncMode") << ", " << master.Property("SyncState") << "\n" << master.LogTail();
    for (int round = 0; round < 2; ++round)
        EXPECT_TRUE(EveryWriterAcknowledged(AcknowledgedCounts(), watch)) << slave.LogTail();
    EXPECT_EQ(bothMaster, 0) << slave.LogTail();
    EXPECT_EQ(slave.LogText().find("was not installed"), std::string::npos) << slave.LogTail();
    EXPECT_EQ(PageSize(slave.File("Corviskline.db")), kOtherPageSize) << "the live file keeps its own pages";
    StopWriters();

    ExpectNoAbort();
    ExpectEveryAcknowledgedWriteEverywhere();
}

}  // namespace
