/*
 * Moves files between a console client and the server's install folder, through the same calls a
 * console makes. An init call turns a name into a full path, an id and the last block already
 * moved; numbered blocks follow, starting at 1, until the status says the transfer is done. Status
 * 0 means more blocks are expected, 1 means complete, and 3 answers a block out of turn. The tests
 * cover resuming on a new connection, the rights and names that are refused, deleting after a
 * download, database snapshots, and a download running beside a blocked procedure.
 */
#include "BrevaneFixture.h"
#include "SqlConn.h"
#include "SqlQuery.h"
#include "testing/TestTime.h"

#include <atomic>
#include <fstream>
#include <future>
#include <random>
#include <sstream>

namespace {

namespace fs = std::filesystem;

// The size is a whole multiple of the block: 1000000 / 50000 gives 20 full blocks, so block 20
// completes a transfer.
constexpr uint32_t kSize = 1000000;
constexpr uint32_t kBlock = 50000;

std::string RandomBytes(size_t count)
{
    // The fixed seed gives the same bytes on every run, so a failure can be repeated.
    std::mt19937 rng(7);
    std::string bytes(count, '\0');
    for (char& c : bytes) c = char(rng());
    return bytes;
}

std::string ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

// The temporary stream is destroyed at the end of the statement, which flushes and closes the file
// before the function returns.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

class BrevaneTransfers : public BrevaneFixture
{
protected:
    // The start values differ from what the server is expected to write. A refused name gives id
    // -1, which can be told apart from an untouched -7.
    struct Download
    {
        int32_t id = -7;
        uint32_t size = 0;
        uint32_t lastblock = 7;
        std::string path;
    };
    Download StartDownload(CBrevaneClient& client, const std::string& name, int32_t deleteafter = 0)
    {
        Download download;
        // The path goes in as the requested name and comes back as the full path on the server.
        download.path = name;
        EXPECT_EQ(client.download_init2(download.path, download.size, download.lastblock, download.id, deleteafter),
                  S_OK);
        return download;
    }
    // Blocks from `first` to the end: the bytes, and the status of the last.
    std::string DownloadFrom(CBrevaneClient& client, int32_t id, uint32_t first, uint8_t& status)
    {
        std::string all;
        status = 0;
        // Any status other than 0 ends the loop, so the caller has to check that it was 1 and not
        // a refusal of the block.
        for (uint32_t block = first; status == 0; ++block) {
            std::string data;
            EXPECT_EQ(client.download(id, block, data, status), S_OK);
            all += data;
        }
        return all;
    }
    std::string DownloadWhole(CBrevaneClient& client, const std::string& name, int32_t deleteafter = 0)
    {
        const Download download = StartDownload(client, name, deleteafter);
        // A marker instead of empty bytes, so that a refused download shows up as such in a failed
        // comparison.
        if (download.id < 0) return "<refused>";
        uint8_t status = 0;
        std::string bytes = DownloadFrom(client, download.id, 1, status);
        EXPECT_EQ(status, 1) << name;
        return bytes;
    }
    // The names left in the upload and snapshot folder. A folder that was never created counts as
    // empty.
    std::vector<std::string> StagingFiles()
    {
        std::vector<std::string> names;
        if (fs::exists(install + "tmp"))
            for (const auto& entry : fs::directory_iterator(install + "tmp")) names.push_back(entry.path().filename());
        return names;
    }
};

TEST_F(BrevaneTransfers, AMegabyteGoesUpAndDownInBlocksAndResumesAfterADroppedConnection)
{
    const std::string content = RandomBytes(kSize);
    std::string name = "C:\\console\\big.bin";
    uint32_t lastblock = 7;
    int32_t id = -7;
    ASSERT_EQ(root->upload_init(name, kSize, lastblock, id), S_OK);
    ASSERT_GE(id, 0);
    // The folders of the console's Windows path are dropped, and the file part lands in the
    // staging folder.
    EXPECT_EQ(name, install + "tmp/big.bin");
    uint8_t status = 9;
    for (uint32_t block = 1; block <= 8; ++block) {
        // Block n starts at byte (n - 1) * 50000, so block 8 carries bytes 350000 to 399999 and
        // twelve blocks remain.
        ASSERT_EQ(root->upload(id, block, content.substr((block - 1) * kBlock, kBlock), status), S_OK);
        EXPECT_EQ(status, 0);
    }
    // A new connection picks the transfer up after its last block.
    auto again = Reconnect("root");
    // upload_init has replaced the name with the full path, so it is set again. The bare file name
    // and the same size are enough to find the transfer.
    name = "big.bin";
    int32_t resumed = -7;
    ASSERT_EQ(again->upload_init(name, kSize, lastblock, resumed), S_OK);
    EXPECT_EQ(resumed, id);
    EXPECT_EQ(lastblock, 8u);
    // Block 9 is due. Block 10 is turned away through the status while the call itself returns
    // S_OK, and the transfer can still go on with block 9.
    EXPECT_EQ(again->upload(id, 10, "x", status), S_OK);
    EXPECT_EQ(status, 3);
    for (uint32_t block = 9; block <= kSize / kBlock; ++block)
        ASSERT_EQ(again->upload(id, block, content.substr((block - 1) * kBlock, kBlock), status), S_OK);
    EXPECT_EQ(status, 1);
    // Comparing the whole file also shows that the stray "x" of block 10 was not kept.
    EXPECT_EQ(ReadFile(install + "tmp/big.bin"), content);

    // Downloads are read from the install folder, not from the staging folder the upload went to,
    // so the file is written there separately.
    WriteFile(install + "big.bin", content);
    Download download = StartDownload(*nobody, "big.bin");
    ASSERT_GE(download.id, 0);
    EXPECT_EQ(download.size, kSize);
    EXPECT_EQ(download.path, install + "big.bin");
    std::string got;
    for (uint32_t block = 1; block <= 5; ++block) {
        std::string data;
        ASSERT_EQ(nobody->download(download.id, block, data, status), S_OK);
        EXPECT_EQ(data.size(), kBlock);
        got += data;
    }
    auto other = Reconnect("nobody");
    // The new connection gets the same id and learns that five blocks are done. The first 250000
    // bytes are already in got, so it continues with block 6.
    const Download resumedDownload = StartDownload(*other, "big.bin");
    EXPECT_EQ(resumedDownload.id, download.id);
    EXPECT_EQ(resumedDownload.lastblock, 5u);
    got += DownloadFrom(*other, download.id, 6, status);
    EXPECT_EQ(status, 1);
    EXPECT_EQ(got, content);
}

TEST_F(BrevaneTransfers, RightsAndNamesDecideWhatMayMove)
{
    WriteFile(install + "out.bin", "data");
    WriteFile(install + "brevane-rpc.key", "secret");
    WriteFile(install + "brevane-rpc.crt", "certificate");
    WriteFile(folder.File("x"), "outside");
    // Uploads need right 128, downloads right 1 (and both "Connect"); a refusal writes no out value.
    Permit(kConnect);
    std::string name = "up.bin";
    uint32_t lastblock = 7, size = 7;
    int32_t id = -7;
    uint8_t status = 7;
    EXPECT_EQ(nobody->upload_init(name, 4, lastblock, id), BREVANE_S_ACCESSDENIED);
    EXPECT_EQ(nobody->upload(0, 1, "data", status), BREVANE_S_ACCESSDENIED);
    // Rights are changed under a client that is already logged on, and the new mask applies to its
    // next call.
    Permit(0);
    name = "out.bin";
    EXPECT_EQ(nobody->download_init(name, size, lastblock, id), BREVANE_S_ACCESSDENIED);
    std::string data = "kept";
    EXPECT_EQ(nobody->download(0, 1, data, status), BREVANE_S_ACCESSDENIED);
    EXPECT_EQ(name, "out.bin");
    EXPECT_EQ(data, "kept");
    // One sum covers four out values: with 7, 7, -7 and 7 untouched, both sides come to 14 in
    // unsigned arithmetic.
    EXPECT_EQ(lastblock + size + uint32_t(id) + status, 7u + 7 + uint32_t(-7) + 7);
    EXPECT_FALSE(fs::exists(install + "tmp/up.bin"));

    // Refused even for root: paths that climb out of the install folder, the key and certificate
    // names, and a database's journal.
    for (const char* refused : {"../x", "reports/../../x", "brevane-rpc.key", "BREVANE-RPC.CRT", "Corviskline.db-journal"})
        EXPECT_EQ(StartDownload(*root, refused).id, -1) << refused;
    // An upload keeps only the file part of its name.
    name = "../x";
    ASSERT_EQ(root->upload_init(name, 0, lastblock, id), S_OK);
    EXPECT_EQ(name, install + "tmp/x");
    // The file that "../x" would point to still has its old content.
    EXPECT_EQ(ReadFile(folder.File("x")), "outside");
}

// Deleting after the download is for those who may delete the file anyway: installers, and for
// the generated reports those who make them.
TEST_F(BrevaneTransfers, DeleteAfterFollowsTheRightToDeleteTheFile)
{
    fs::create_directory(install + "Reports");
    // Mask 0x80 deletes either file, 0x10 just the report, and kConnect alone neither. The fifth
    // case also shows that "reports\\r.html" finds Reports/r.html despite its case and backslash.
    const struct
    {
        int64_t mask;
        const char* name;
        bool deleted;
    } cases[] = {
        {kConnect, "out.bin", false},
        {kConnect | 0x80, "out.bin", true},
        {kConnect | 0x10, "out.bin", false},
        {kConnect, "Reports/r.html", false},
        {kConnect | 0x10, "reports\\r.html", true},
        {kConnect | 0x80, "Reports/r.html", true},
    };
    for (const auto& c : cases) {
        // Searching for "eports" matches both spellings, so the check looks at the real path on
        // disk.
        const std::string path = install + (std::string(c.name).find("eports") != std::string::npos ? "Reports/r.html"
                                                                                                     : "out.bin");
        // Written anew for each case, since the one before may have deleted it.
        WriteFile(path, "content");
        Permit(c.mask);
        // The content has to arrive whole whether or not the file is then deleted.
        EXPECT_EQ(DownloadWhole(*nobody, c.name, 1), "content") << c.name;
        EXPECT_EQ(fs::exists(path), !c.deleted) << c.name << " " << c.mask;
    }
    // Plain download_init never deletes.
    Permit(kConnect | 0x80);
    std::string name = "out.bin";
    uint32_t size = 0, lastblock = 0;
    int32_t id = -1;
    ASSERT_EQ(nobody->download_init(name, size, lastblock, id), S_OK);
    uint8_t status = 0;
    DownloadFrom(*nobody, id, 1, status);
    EXPECT_TRUE(fs::exists(install + "out.bin"));
}

// The live databases go out as consistent snapshots, to callers who may see their secrets.
TEST_F(BrevaneTransfers, ADatabaseDownloadIsAConsistentSnapshotThatLeavesNothingBehind)
{
    // The writer keeps inserting while the databases are downloaded, so copying the live file
    // block by block could mix pages of different moments. The flag is atomic because two threads
    // use it.
    std::atomic<bool> writing{true};
    std::thread writer([&] {
        for (int id = 1; writing; ++id) {
            CBrevaneQuery query;
            query.SetSql("INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (" + std::to_string(id) +
                         ", 'Name', '" + std::string(200, 'n') + "')");
            query.Execute(config);
        }
    });
    Permit(kConnect);
    std::string name = "corviskline.db";
    uint32_t size = 0, lastblock = 0;
    int32_t id = -7;
    EXPECT_EQ(nobody->download_init(name, size, lastblock, id), BREVANE_S_ACCESSDENIED);
    EXPECT_EQ(id, -7);

    Permit(kConnect | 0x10);
    // The folder in front of the name is dropped and the case does not matter. The second download
    // asks for deletion, yet the live history database must survive it.
    const std::string snapshot = DownloadWhole(*nobody, "C:\\Backup\\corviskline.db");
    const std::string history = DownloadWhole(*nobody, "ckhistory.DB", 1);
    writing = false;
    writer.join();
    // Each snapshot is staged as a file of its own and has to be gone once its last block was
    // sent.
    EXPECT_TRUE(StagingFiles().empty());
    EXPECT_TRUE(fs::exists(install + "CKHistory.db"));

    // Both downloads are checked through the same copy.db. The connection is local to the loop
    // body, so its scope has ended before the second copy overwrites the file.
    for (const auto& [bytes, table] : {std::pair{snapshot, "Terminals"}, std::pair{history, "EventHistory"}}) {
        WriteFile(folder.File("copy.db"), bytes);
        CSqlConn copy(folder.File("copy.db"));
        ASSERT_EQ(copy.Open(), SQLITE_OK);
        CDataTable rows;
        CSqlQuery check;
        check.SetSql("PRAGMA integrity_check");
        EXPECT_EQ(check.ExecuteInto(copy, rows), SQLITE_OK);
        // On a sound database SQLite answers with the single row "ok"; the first line here is the
        // column name.
        EXPECT_EQ(Dump(rows), (Lines{"integrity_check", "ok"}));
        CSqlQuery count;
        count.SetSql(std::string("SELECT count(*) FROM ") + table);
        // The count itself does not matter. The query succeeds just if the table is there, which
        // shows that each name delivered its own database.
        EXPECT_EQ(count.ExecuteInto(copy, rows), SQLITE_OK) << table;
    }
}

// A procedure that cannot go on until the test lets it: its database is held back.
class HeldProcedureBackend final : public CBrevaneBackend
{
public:
    explicit HeldProcedureBackend(CBrevaneBackend& inner) : m_inner(inner) {}
    CDBThread& ConfigDB() override
    {
        // A promise can be set, and its future fetched, just once, so one instance stands for one
        // ConfigDB call; a second would throw. The wait is bounded so that the procedure thread
        // ends even if nobody releases it.
        entered.set_value();
        released.get_future().wait_for(std::chrono::seconds(60));
        return m_inner.ConfigDB();
    }
    CDBThread& HistoryDB() override { return m_inner.HistoryDB(); }
    CServerFiles& Files() override { return m_inner.Files(); }
    HRESULT RequestVirtualObjectData(int64_t serverId, CDataTable& request, CDataTable& result) override
    {
        return m_inner.RequestVirtualObjectData(serverId, request, result);
    }
    // Set by the procedure's thread to say that it has arrived; released is set by the test to let
    // it go on.
    std::promise<void> entered;
    std::promise<void> released;

private:
    CBrevaneBackend& m_inner;
};

TEST_F(BrevaneTransfers, ASlowProcedureOfOneConsoleHoldsNoDownloadOfAnother)
{
    WriteFile(install + "out.bin", "data");
    HeldProcedureBackend held(backend);
    brevane.SetBackend(held);
    auto procedure = std::async(std::launch::async, [&] {
        std::string result;
        return root->execute("GetVersion", "", result);
    });
    // Without this wait the download could finish before the procedure was blocked, and the test
    // would prove nothing.
    ASSERT_EQ(held.entered.get_future().wait_for(WaitBound(std::chrono::seconds(20))), std::future_status::ready);
    auto download = std::async(std::launch::async, [&] { return DownloadWhole(*nobody, "out.bin"); });
    const bool served = download.wait_for(WaitBound(std::chrono::seconds(20))) == std::future_status::ready;
    // Released before the result is checked, so that both calls can finish: get() would otherwise
    // wait on a procedure that is still held.
    held.released.set_value();
    EXPECT_TRUE(served) << "the download waited for the procedure";
    EXPECT_EQ(download.get(), "data");
    EXPECT_EQ(procedure.get(), S_OK);
    // The held backend is a local of this test, while brevane outlives it, so the fixture's own
    // backend goes back in first.
    brevane.SetBackend(backend);
}

}  // namespace
