/*
 * Drives block-wise file downloads and uploads against a scratch install folder. An init call
 * turns a client's file name into a transfer id, or -1 when refused, and reports the last block
 * already done. Blocks numbered from 1 are then exchanged under that id until one returns
 * kComplete. The fixture's helpers wrap this sequence, and its own clock lets a test age idle
 * transfers without waiting. The later tests add an owner to the calls, to check which session and
 * account may use a slot and how many each may hold.
 */
#include "FileTransfer.h"
#include "FilesFixture.h"
#include "InstallDirectory.h"

#include <filesystem>
#include <random>

namespace {

namespace fs = std::filesystem;

class FileTransferTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The callback reads the member at each call, so a test moves the transfer's time just by
        // adding to `now`.
        transfer.SetClock([this] { return now; });
    }
    // Downloads the whole file from block 1, checking each block's size.
    Bytes DownloadAll(int32_t id, const std::vector<size_t>& blocks)
    {
        Bytes all;
        // Index i asks for block i + 1. The last listed block must report kComplete and the
        // earlier ones kMore, so an empty file is listed as {0}: one block of no bytes that
        // completes at once.
        for (size_t i = 0; i < blocks.size(); ++i) {
            std::string bytes;
            uint32_t status = 9;
            transfer.DownloadBlock(id, uint32_t(i + 1), bytes, status);
            EXPECT_EQ(bytes.size(), blocks[i]) << i;
            EXPECT_EQ(status, i + 1 == blocks.size() ? CFileTransfer::kComplete : CFileTransfer::kMore) << i;
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        return all;
    }
    // The name is taken by value because DownloadInit rewrites its argument to the resolved path.
    // The id starts at -2, which is neither a slot nor the -1 of a refusal, so an init that leaves
    // it unset is noticed.
    int32_t StartDownload(std::string name, uint32_t* sizeOut = nullptr, bool deleteAfter = false)
    {
        uint32_t size = 0, last = 0;
        int32_t id = -2;
        transfer.DownloadInit(name, size, last, id, deleteAfter);
        if (sizeOut) *sizeOut = size;
        return id;
    }
    // The preset 99 for `last` keeps an untouched value apart from the 0 of a fresh transfer.
    int32_t StartUpload(const std::string& given, uint32_t size, uint32_t* lastOut = nullptr)
    {
        std::string name = given;
        uint32_t last = 99;
        int32_t id = -2;
        transfer.UploadInit(name, size, last, id);
        if (lastOut) *lastOut = last;
        return id;
    }
    uint32_t Upload(int32_t id, uint32_t block, const Bytes& bytes)
    {
        uint32_t status = 9;
        transfer.UploadBlock(id, block, uint32_t(bytes.size()), bytes.data(), status);
        return status;
    }

    // Members are built in this order and destroyed in reverse: the path comes from the folder,
    // the directory from the path and the transfer from the directory. Reordering them would use a
    // member before it is constructed.
    CScratchDir folder;
    // Tests append file names straight to this string, so it has to end with the separator.
    const std::string install = folder.File("");
    CInstallDirectory directory{install};
    CFileTransfer transfer{directory};
    std::chrono::steady_clock::time_point now = std::chrono::steady_clock::now();
    // The fixed seed gives the same content on each run. Varied bytes make a skipped, repeated or
    // misplaced block show up when the content is compared, which a constant fill would hide.
    struct {
        std::mt19937 rng{5};
        Bytes Random(size_t n)
        {
            Bytes b(n);
            for (auto& x : b) x = uint8_t(rng());
            return b;
        }
    } random;
};

TEST_F(FileTransferTest, DownloadBlocksFollowTheSize)
{
    // A twentieth of 25000 is 1250, and blocks of 10240 are expected instead: 10240 + 10240 +
    // 4520. For 1000000 a twentieth is 50000, which is used as it is, giving twenty equal blocks.
    const struct {
        size_t size;
        std::vector<size_t> blocks;
    } cases[] = {
        {25000, {10240, 10240, 4520}},
        {1000000, std::vector<size_t>(20, 50000)},
        {0, {0}},
    };
    for (const auto& c : cases) {
        const Bytes content = random.Random(c.size);
        WriteFileBytes(install + "termcap.db", content);
        uint32_t size = 0;
        // A full path of another machine is read from the install folder by its file name.
        const int32_t id = StartDownload("C:\\Program Files\\Brevane\\termcap.db", &size);
        ASSERT_GE(id, 0);
        EXPECT_EQ(size, c.size);
        EXPECT_EQ(DownloadAll(id, c.blocks), content) << c.size;
    }
    // A large file goes in blocks of the largest size, not in twentieths.
    const size_t large = 24 * size_t(CFileTransfer::kMaxDownloadBlock) + 5;
    // The last case left this file empty, so growing it yields only zero bytes, which is what the
    // final comparison expects. A case with content placed last in the table would break that.
    std::filesystem::resize_file(install + "termcap.db", large);
    const int32_t id = StartDownload("termcap.db");
    ASSERT_GE(id, 0);
    std::vector<size_t> blocks(24, CFileTransfer::kMaxDownloadBlock);
    blocks.push_back(5);
    EXPECT_EQ(DownloadAll(id, blocks), Bytes(large, 0));
}

TEST_F(FileTransferTest, DownloadNamesAreConfined)
{
    fs::create_directory(install + "Reports");
    WriteFileBytes(install + "Reports/out.html", {'r'});
    // The two database files really exist, so their refusal below comes from their names and not
    // from a missing file.
    WriteFileBytes(install + "Corviskline.db", {'d'});
    WriteFileBytes(install + "CKHistory.db", {'h'});
    fs::create_directory(install + "ReportTemplates");
    WriteFileBytes(install + "ReportTemplates/AuditTemplate.html", {'t'});
    // The same file name exists in the install folder and in ReportTemplates, so the returned path
    // shows which of the two was chosen.
    WriteFileBytes(install + "AuditTemplate.html", {'x'});
    WriteFileBytes(install + "plain.txt", {'p'});
    // Names under the two report folders keep their folder; others are read by their file part.
    const std::pair<const char*, std::string> kept[] = {
        {"reports\\out.html", install + "Reports/out.html"},
        {"ReportTemplates/AuditTemplate.html", install + "ReportTemplates/AuditTemplate.html"},
        {"REPORTTEMPLATES\\AuditTemplate.html", install + "ReportTemplates/AuditTemplate.html"},
        {"C:\\console\\plain.txt", install + "plain.txt"},
        {"elsewhere/AuditTemplate.html", install + "AuditTemplate.html"},
    };
    for (const auto& [given, path] : kept) {
        std::string name = given;
        uint32_t size = 0, last = 0;
        int32_t id = -2;
        // The name is passed by reference and comes back as the path that was opened. Folder
        // matching must ignore letter case and accept both kinds of slash.
        transfer.DownloadInit(name, size, last, id, false);
        EXPECT_GE(id, 0) << given;
        EXPECT_EQ(name, path) << given;
    }
    // The refusals have different grounds: climbing out of a report folder with "..", a database
    // name, a path whose file part is not in the install folder, a missing file, and a folder in
    // place of a file.
    for (const char* refused : {"Reports/../Corviskline.db", "Corviskline.db", "CKHistory.db", "/etc/passwd",
                                "reports/../../x", "missing.txt", "Reports"})
        EXPECT_EQ(StartDownload(refused), -1) << refused;
}

TEST_F(FileTransferTest, DeleteAfterRemovesTheFileAtTheEnd)
{
    WriteFileBytes(install + "report.html", random.Random(100));
    const int32_t id = StartDownload("report.html", nullptr, true);
    // 100 bytes fit in one block, so the first block is also the last, and the file has to be gone
    // once it has been served.
    DownloadAll(id, {100});
    EXPECT_FALSE(fs::exists(install + "report.html"));
}

TEST_F(FileTransferTest, DownloadResumeRestartAndOrder)
{
    const Bytes content = random.Random(25000);
    WriteFileBytes(install + "a.bin", content);
    const int32_t id = StartDownload("a.bin");
    std::string bytes;
    uint32_t status = 9;
    transfer.DownloadBlock(id, 1, bytes, status);
    // Same name and size: the same transfer, resumed after its last block.
    std::string name = "a.bin";
    uint32_t size = 0, last = 0;
    int32_t again = -2;
    // A reported last block of 1 tells the client to go on with block 2.
    transfer.DownloadInit(name, size, last, again, false);
    EXPECT_EQ(again, id);
    EXPECT_EQ(last, 1u);
    // Block 3 skips block 2. `bytes` still holds block 1 from the earlier call, so the check for
    // empty shows that a refused call clears it. The transfer itself stays open, as the full
    // download under the same id proves.
    transfer.DownloadBlock(id, 3, bytes, status);
    EXPECT_EQ(status, CFileTransfer::kOutOfOrder);
    EXPECT_TRUE(bytes.empty());
    // Block 1 again starts over from the beginning.
    EXPECT_EQ(DownloadAll(id, {10240, 10240, 4520}), content);
    // The first id is finished by now and no longer answers, not even to block 1, which would
    // restart a running transfer. -1 is the id of a refused init, and 7 was not opened here.
    for (int32_t unknown : {id, -1, 7}) {
        transfer.DownloadBlock(unknown, 1, bytes, status);
        EXPECT_EQ(status, CFileTransfer::kOutOfOrder) << unknown;
    }
}

TEST_F(FileTransferTest, AServerMadeFileIsServedFromItsOpenFileAndResumesUnderItsName)
{
    // Open, then gone from the folder: only the transfer can still read it.
    const auto openGone = [&](const Bytes& content) {
        WriteFileBytes(install + "made.tmp", content);
        // The file must be opened before it is removed: on POSIX systems the data of an unlinked
        // file stays readable through a handle that is already open.
        FilePtr file(std::fopen((install + "made.tmp").c_str(), "rb"));
        fs::remove(install + "made.tmp");
        return file;
    };
    const Bytes first = random.Random(25000);
    uint32_t size = 0, last = 9;
    int32_t id = -2;
    // The name only identifies the transfer for a later resume; the content comes from the
    // handed-over file. That is why a database name, which DownloadInit refuses, works here.
    transfer.DownloadInitOpenFile(openGone(first), "/live/Corviskline.db", size, last, id);
    ASSERT_GE(id, 0);
    EXPECT_EQ(size, 25000u);
    EXPECT_EQ(last, 0u);
    std::string bytes;
    uint32_t status = 9;
    transfer.DownloadBlock(id, 1, bytes, status);
    EXPECT_EQ(status, CFileTransfer::kMore);

    // A newer file of the same size continues the first; another size starts anew.
    int32_t again = -2;
    transfer.DownloadInitOpenFile(openGone(random.Random(25000)), "/live/Corviskline.db", size, last, again);
    EXPECT_EQ(again, id);
    EXPECT_EQ(last, 1u);
    // Block 1 took 10240 bytes, so 14760 remain, sent as 10240 and 4520. They are compared with
    // the first file: the second has other random content, so mixing the two would be seen.
    Bytes rest(first.begin() + 10240, first.end());
    transfer.DownloadBlock(id, 2, bytes, status);
    Bytes got(bytes.begin(), bytes.end());
    transfer.DownloadBlock(id, 3, bytes, status);
    got.insert(got.end(), bytes.begin(), bytes.end());
    EXPECT_EQ(status, CFileTransfer::kComplete);
    EXPECT_EQ(got, rest);

    const Bytes second = random.Random(100);
    transfer.DownloadInitOpenFile(openGone(second), "/live/Corviskline.db", size, last, again);
    ASSERT_GE(again, 0);
    EXPECT_EQ(DownloadAll(again, {100}), second);
    // A null file is refused, and `again` must change from the earlier valid id to -1.
    transfer.DownloadInitOpenFile(FilePtr(), "/live/Corviskline.db", size, last, again);
    EXPECT_EQ(again, -1);
}

TEST_F(FileTransferTest, UploadLandsInStaging)
{
    const Bytes content = random.Random(25000);
    std::string name = "C:\\console\\new.mod";
    uint32_t last = 99;
    int32_t id = -2;
    transfer.UploadInit(name, uint32_t(content.size()), last, id);
    ASSERT_GE(id, 0);
    EXPECT_EQ(name, install + "tmp/new.mod");
    EXPECT_EQ(last, 0u);
    const auto part = [&](size_t from, size_t count) {
        return Bytes(content.begin() + long(from), content.begin() + long(from + count));
    };
    EXPECT_EQ(Upload(id, 1, part(0, 10000)), CFileTransfer::kMore);
    EXPECT_EQ(Upload(id, 2, part(10000, 10000)), CFileTransfer::kMore);
    // 20001 of the 25000 bytes have arrived, so the upload is still open. The uploader picks its
    // block sizes freely; only the running total decides completion.
    EXPECT_EQ(Upload(id, 3, part(0, 1)), CFileTransfer::kMore);
    // Block 5 after block 3 is refused without ending the transfer, which the resume below relies
    // on.
    EXPECT_EQ(Upload(id, 5, part(0, 1)), CFileTransfer::kOutOfOrder);
    // Same name and size resumes after block 3.
    uint32_t resumed = 0;
    EXPECT_EQ(StartUpload("new.mod", uint32_t(content.size()), &resumed), id);
    EXPECT_EQ(resumed, 3u);
    // Block 1 again restarts from an empty file.
    EXPECT_EQ(Upload(id, 1, part(0, 20000)), CFileTransfer::kMore);
    // 20000 + 5000 reaches the announced 25000. Had the restart kept the earlier 20001 bytes, the
    // total would have run past that size.
    EXPECT_EQ(Upload(id, 2, part(20000, 5000)), CFileTransfer::kComplete);
    EXPECT_EQ(ReadFileBytes(install + "tmp/new.mod"), content);
    EXPECT_EQ(Upload(id, 3, part(0, 1)), CFileTransfer::kOutOfOrder);

    // A file of no bytes still needs its one empty block before it counts as complete.
    const int32_t empty = StartUpload("empty.txt", 0);
    EXPECT_EQ(Upload(empty, 1, {}), CFileTransfer::kComplete);
}

// A restore of an upload cut short by a kill left SQLite's files beside it: the next upload of that
// name is a new file, which must never meet them.
TEST_F(FileTransferTest, AnUploadStartsWithoutTheLeftoversOfAnEarlierFileOfItsName)
{
    // No upload has created the staging folder yet, and writing a file does not create its parent
    // folder.
    ASSERT_TRUE(directory.MakeStagingFolder());
    for (const char* side : {"-journal", "-wal", "-shm"}) WriteFileBytes(install + "tmp/backup.db" + side, Bytes(512, 1));
    WriteFileBytes(install + "tmp/other.db-journal", Bytes(512, 1));
    // The init alone must remove the side files, before any block arrives. SQLite could otherwise
    // apply an old journal or write-ahead log to the new database of that name.
    ASSERT_GE(StartUpload("backup.db", 10), 0);
    for (const char* side : {"-journal", "-wal", "-shm"}) EXPECT_FALSE(fs::exists(install + "tmp/backup.db" + side)) << side;
    EXPECT_TRUE(fs::exists(install + "tmp/other.db-journal")) << "another file's stays";
}

TEST_F(FileTransferTest, UploadErrors)
{
    // None of these leaves a usable file name after the last slash.
    for (const char* refused : {"", ".", "..", "dir\\..", "dir/"}) EXPECT_EQ(StartUpload(refused, 10), -1) << refused;
    // A block past the announced size ends the transfer.
    const int32_t id = StartUpload("small.bin", 10);
    EXPECT_EQ(Upload(id, 1, Bytes(8, 1)), CFileTransfer::kMore);
    // 8 + 3 = 11 exceeds the announced 10. The next block would have fitted, 8 + 2 = 10, but the
    // transfer is already closed.
    EXPECT_EQ(Upload(id, 2, Bytes(3, 1)), CFileTransfer::kWriteError);
    EXPECT_EQ(Upload(id, 3, Bytes(2, 1)), CFileTransfer::kOutOfOrder);
    // Another size for a busy name gives the old transfer up.
    const int32_t first = StartUpload("x.bin", 10);
    EXPECT_EQ(Upload(first, 1, Bytes(5, 1)), CFileTransfer::kMore);
    uint32_t last = 99;
    // The slot number is reused for the new size and starts from nothing, so block 2 is now out of
    // order: the new transfer waits for block 1.
    EXPECT_EQ(StartUpload("x.bin", 20, &last), first);
    EXPECT_EQ(last, 0u);
    EXPECT_EQ(Upload(first, 2, Bytes(5, 1)), CFileTransfer::kOutOfOrder);
}

TEST_F(FileTransferTest, SlotsAreBoundedAndIdleOnesGivenUp)
{
    // Slots are handed out from 0 upwards. These calls name no owner, so only the overall limit
    // stops them.
    for (size_t i = 0; i < CFileTransfer::kMaxBusySlots; ++i)
        ASSERT_EQ(StartUpload("f" + std::to_string(i), 10), int32_t(i));
    EXPECT_EQ(StartUpload("one-more", 10), -1);
    now += std::chrono::minutes(5);
    // A block counts as activity and renews slot 7 alone. The test therefore needs kMaxBusySlots
    // to be at least 8.
    EXPECT_EQ(Upload(7, 1, Bytes(1, 1)), CFileTransfer::kMore);
    now += std::chrono::minutes(6);
    // Slot 0 has been idle for 11 minutes, slot 7 for 6.
    EXPECT_EQ(StartUpload("one-more", 10), 0);
    EXPECT_EQ(Upload(0, 1, Bytes(10, 1)), CFileTransfer::kComplete);
    EXPECT_EQ(fs::file_size(install + "tmp/one-more"), 10u);
    // Slot 7 outlived the clearing of idle slots, so block 2 still follows its block 1.
    EXPECT_EQ(Upload(7, 2, Bytes(1, 1)), CFileTransfer::kMore);
}

}  // namespace

// A slot answers only the session that opened it: another session's blocks are out of sequence.
// An init of the same account resumes it for the new session; another account's init of the same
// download takes a slot of its own, and its upload of the same file takes the file over.
TEST_F(FileTransferTest, EachSlotBelongsToItsSession)
{
    const auto live = std::make_shared<int>();
    // The fields are the session, the account and a token that lives as long as the session. The
    // second owner is the first one's account in a new session, the third a different account; one
    // shared token keeps all three alive throughout.
    const FileTransferOwner ann{1, 100, live}, annAgain{2, 100, live}, bob{3, 200, live};
    const Bytes content = random.Random(30000);
    WriteFileBytes(install + "shared.bin", content);
    std::string name = "shared.bin";
    uint32_t size = 0, last = 0;
    int32_t mine = -2, theirs = -2;
    ASSERT_TRUE(transfer.DownloadInit(name, size, last, mine, false, false, ann));
    std::string bytes;
    uint32_t status = 9;
    for (const FileTransferOwner& other : {annAgain, bob}) {
        transfer.DownloadBlock(mine, 1, bytes, status, other);
        EXPECT_EQ(status, CFileTransfer::kOutOfOrder);
        EXPECT_TRUE(bytes.empty());
    }
    transfer.DownloadBlock(mine, 1, bytes, status, ann);
    EXPECT_EQ(status, CFileTransfer::kMore);
    EXPECT_EQ(Bytes(bytes.begin(), bytes.end()), Bytes(content.begin(), content.begin() + long(bytes.size())));
    // The earlier init replaced the name with the full path. The init for `annAgain` below passes
    // such a path unreset, which works because its file part leads to the same file.
    name = "shared.bin";
    ASSERT_TRUE(transfer.DownloadInit(name, size, last, theirs, false, false, bob));
    EXPECT_NE(theirs, mine);
    ASSERT_TRUE(transfer.DownloadInit(name, size, last, theirs, false, false, annAgain));
    EXPECT_EQ(theirs, mine);
    EXPECT_EQ(last, 1u);
    transfer.DownloadBlock(mine, 2, bytes, status, ann);
    EXPECT_EQ(status, CFileTransfer::kOutOfOrder) << "the resumed slot is the new session's";

    name = "up.bin";
    int32_t upload = -2;
    const Bytes evil{'e', 'v', 'i', 'l'};
    transfer.UploadInit(name, 4, last, upload, ann);
    transfer.UploadBlock(upload, 1, 4, evil.data(), status, bob);
    EXPECT_EQ(status, CFileTransfer::kOutOfOrder);
    int32_t takenOver = -2;
    transfer.UploadInit(name, 4, last, takenOver, bob);
    ASSERT_GE(takenOver, 0);
    transfer.UploadBlock(upload, 1, 4, evil.data(), status, ann);
    EXPECT_EQ(status, CFileTransfer::kOutOfOrder) << "the first upload was given up";
    // The new owner's single block holds all 4 announced bytes, so it completes the upload.
    transfer.UploadBlock(takenOver, 1, 4, evil.data(), status, bob);
    EXPECT_EQ(status, CFileTransfer::kComplete);
}

// One session or account cannot take the slots every other console needs, and a session's slots go
// when it ends.
TEST_F(FileTransferTest, ASessionHoldsAFewSlotsUntilItEnds)
{
    auto greedyLife = std::make_shared<int>();
    const auto otherLife = std::make_shared<int>();
    const FileTransferOwner greedy{1, 100, greedyLife}, other{2, 100, otherLife};
    // Neither helper sends a block, so each successful call leaves its slot busy. A download also
    // needs an existing file, hence the write first.
    const auto download = [&](const FileTransferOwner& owner, const std::string& file) {
        WriteFileBytes(install + file, Bytes(10, 1));
        std::string name = file;
        uint32_t size = 0, last = 0;
        int32_t id = -2;
        transfer.DownloadInit(name, size, last, id, false, false, owner);
        return id;
    };
    const auto upload = [&](const FileTransferOwner& owner, const std::string& file) {
        std::string name = file;
        uint32_t last = 0;
        int32_t id = -2;
        transfer.UploadInit(name, 10, last, id, owner);
        return id;
    };
    std::vector<int32_t> held;
    // Both calls succeed in every round, so downloads and uploads are counted separately, each
    // against kMaxSessionSlots.
    for (size_t i = 0; i < CFileTransfer::kMaxSessionSlots; ++i) {
        held.push_back(download(greedy, "d" + std::to_string(i)));
        ASSERT_GE(held.back(), 0);
        ASSERT_GE(upload(greedy, "u" + std::to_string(i)), 0);
    }
    EXPECT_EQ(download(greedy, "one-more"), -1);
    EXPECT_EQ(upload(greedy, "one-more"), -1);
    EXPECT_GE(download(other, "theirs"), 0);
    EXPECT_GE(upload(other, "theirs"), 0);
    // Further sessions of the account fill its share and no more; another account is served.
    const auto thirdLife = std::make_shared<int>();
    const FileTransferOwner third{3, 100, thirdLife}, stranger{4, 200, otherLife};
    // The account already holds kMaxSessionSlots downloads of one session and one of another, so
    // counting starts at their sum and ends with the account full. The third session must stay
    // below its own limit, or the refusal after the loop would not prove the account's.
    for (size_t i = CFileTransfer::kMaxSessionSlots + 1; i < CFileTransfer::kMaxAccountSlots; ++i)
        ASSERT_GE(download(third, "t" + std::to_string(i)), 0);
    EXPECT_EQ(download(third, "past-the-account"), -1);
    EXPECT_GE(download(stranger, "stranger"), 0);
    EXPECT_GE(StartDownload("d0"), 0) << "the server's own callers are not bounded per session";

    // Dropping the token ends the session although `greedy` is still in scope, so an owner must
    // not keep the token alive itself. The next download then gets the first slot that was freed.
    greedyLife.reset();
    EXPECT_EQ(download(other, "after"), held.front()) << "the ended session's slots are free";
    std::string bytes;
    uint32_t status = 9;
    transfer.DownloadBlock(held.back(), 1, bytes, status, greedy);
    EXPECT_EQ(status, CFileTransfer::kOutOfOrder);
}

// Database copies and the old configuration file go only to a caller allowed them.
TEST_F(FileTransferTest, SecretFilesOnlyWhenAllowed)
{
    Bytes copy(100, 'x');
    // The length is given explicitly because the 16-byte header ends in a zero byte, at which a
    // plain string constructor would stop.
    const std::string header("SQLite format 3\0", 16);
    std::copy(header.begin(), header.end(), copy.begin());
    // The name says nothing of a database, so this file can only be recognised by its first bytes.
    // The configuration file is the opposite case: plain filler, known by its name.
    WriteFileBytes(install + "copy.bin", copy);
    WriteFileBytes(install + "Corviskline.cfg", Bytes(50, 'c'));
    for (const char* file : {"copy.bin", "Corviskline.cfg"}) {
        std::string name = file;
        uint32_t size = 0, last = 0;
        int32_t id = -2;
        EXPECT_FALSE(transfer.DownloadInit(name, size, last, id, false, false)) << file;
        EXPECT_EQ(id, -1) << file;
        // The same request succeeds once the last argument allows it, so the refusal before was
        // about permission and not about the file.
        EXPECT_TRUE(transfer.DownloadInit(name, size, last, id, false, true)) << file;
        EXPECT_GE(id, 0) << file;
    }
}
