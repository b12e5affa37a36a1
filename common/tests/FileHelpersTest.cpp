/*
 * Checks the file helpers against real files in a scratch folder that exists for one test at a
 * time. Files are created through native paths, while the helpers are mostly given the same paths
 * with backslashes, so nearly every call also tests the path conversion. Covered are whole reads,
 * copying, splitting names, claiming unique names and listing by pattern, each with its failure
 * results.
 */
#include "FileHelpers.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <set>

namespace fs = std::filesystem;

namespace {

class FileHelpers : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes running at the same time out of each other's folder.
        m_dir = fs::temp_directory_path() / ("h7files_" + std::to_string(getpid()));
        fs::create_directories(m_dir);
    }
    void TearDown() override { fs::remove_all(m_dir); }

    std::string Write(const std::string& name, const std::string& bytes)
    {
        const std::string path = (m_dir / name).string();
        // The temporary stream is closed at the end of this statement, so the bytes are in the
        // file before the path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    // The same path in the stored form, with '\' separators.
    std::string Stored(const std::string& name) const
    {
        std::string path = (m_dir / name).string();
        std::replace(path.begin(), path.end(), '/', '\\');
        return path;
    }

    fs::path m_dir;
};

TEST_F(FileHelpers, ExistenceSizeAndWholeReads)
{
    // The length is given explicitly because the data starts with a zero byte, where a plain
    // literal would end.
    Write("a.bin", std::string("\0\1\2abc", 6));
    Write("empty", "");
    fs::create_directory(m_dir / "folder");
    EXPECT_TRUE(FileExists(Stored("a.bin")));
    EXPECT_FALSE(FileExists(Stored("missing")));
    EXPECT_FALSE(FileExists(Stored("folder")));
    EXPECT_EQ(GetFileSize(Stored("a.bin")), 6);
    EXPECT_EQ(GetFileSize(Stored("missing")), -1);

    std::vector<uint8_t> buffer;
    EXPECT_EQ(ReadWholeFile(Stored("a.bin"), buffer), 6);
    EXPECT_EQ(buffer, (std::vector<uint8_t>{0, 1, 2, 'a', 'b', 'c'}));
    // An empty file gives 0 and clears what the last read left in the buffer. A missing file or a
    // folder gives -1, so the two cases can be told apart.
    EXPECT_EQ(ReadWholeFile(Stored("empty"), buffer), 0);
    EXPECT_TRUE(buffer.empty());
    EXPECT_EQ(ReadWholeFile(Stored("missing"), buffer), -1);
    EXPECT_EQ(ReadWholeFile(Stored("folder"), buffer), -1);

    std::FILE* file = std::fopen((m_dir / "a.bin").c_str(), "rb");
    ASSERT_NE(file, nullptr);
    std::fseek(file, 2, SEEK_SET);
    EXPECT_EQ(GetFileLength(file), 6);
    EXPECT_EQ(std::ftell(file), 2) << "position kept";
    std::fclose(file);
}

TEST_F(FileHelpers, CopyInPiecesAndFailures)
{
    // 30737 bytes: three runs of 10240 and a tail of 17, so copying in pieces of that size ends
    // with a partial one.
    std::string big(10240 * 3 + 17, '\0');
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 7);
    Write("big", big);
    Write("target", "longer old contents that must go away entirely..........................");
    ASSERT_TRUE(CopyFileContents(Stored("big"), Stored("target")));
    std::vector<uint8_t> copied;
    ASSERT_EQ(ReadWholeFile(Stored("target"), copied), static_cast<int64_t>(big.size()));
    EXPECT_EQ(std::string(copied.begin(), copied.end()), big);

    // Cleared first so that ENOENT can only come from this copy. Callers may read errno after a
    // failure, so cleaning up must not overwrite it.
    errno = 0;
    EXPECT_FALSE(CopyFileContents(Stored("missing"), Stored("x")));
    EXPECT_EQ(errno, ENOENT);
    // A missing source must not leave an empty target behind.
    EXPECT_FALSE(FileExists(Stored("x")));
    EXPECT_FALSE(CopyFileContents(Stored("big"), Stored("no/such/folder/x")));
    // On Linux /dev/full can be opened but every write to it fails for lack of space. Systems
    // without it skip this check.
    if (access("/dev/full", W_OK) == 0)
    {
        EXPECT_FALSE(CopyFileContents(Stored("big"), "/dev/full")) << "write errors count";
    }
}

TEST(FileNames, NamesAndExtensions)
{
    struct Case { const char* path; const char* name; const char* extension; };
    // Both separators count. Only the last dot of the file name starts the extension:
    // "image.v2.bin" gives "bin", while the dot in "Brevane.old" belongs to a folder and gives
    // none. A path ending in a separator has an empty name.
    const Case cases[] = {
        {"C:\\Brevane\\Firmware\\image.v2.bin", "image.v2.bin", "bin"},
        {"/srv/brevane/reports/summary.rpt", "summary.rpt", "rpt"},
        {"C:\\Brevane.old\\README", "README", ""},
        {"/srv/brevane.d/README", "README", ""},
        {"plain.txt", "plain.txt", "txt"},
        {"folder\\", "", ""},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(GetFileNameFromPath(c.path), c.name) << c.path;
        EXPECT_EQ(GetFileExtension(c.path), c.extension) << c.path;
    }
    EXPECT_EQ(GetFileTypeDescription("brevanerpt"), "brevanerpt File");
    char text[] = "a\\b\\c";
    ReplaceChar(text, '\\', '/');
    EXPECT_STREQ(text, "a/b/c");
}

TEST_F(FileHelpers, UniqueNamesAreClaimed)
{
    const std::string prefix = Stored("");
    Write("TempReport_" + std::to_string(0), "taken");
    std::set<std::string> names;
    for (int i = 0; i < 3; ++i)
    {
        const std::string name = MakeUniqueFileName(prefix, "TempReport");
        ASSERT_FALSE(name.empty());
        EXPECT_EQ(name.rfind(prefix + "TempReport_", 0), 0u) << name;
        // The file already exists when the name is returned, so a second caller cannot be given
        // the same one.
        EXPECT_TRUE(FileExists(name)) << "created at once";
        EXPECT_TRUE(names.insert(name).second) << name;
    }
    struct stat info{};
    // stat needs the native form, so the stored path goes through DiskPath first.
    ASSERT_EQ(stat(DiskPath(*names.begin()).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // If the occupied TempReport_0 had been handed out untouched, it would sort first in the set
    // and show the 5 bytes of "taken".
    EXPECT_EQ(info.st_size, 0);
    EXPECT_EQ(MakeUniqueFileName(Stored("no\\such\\"), "x"), "") << "an unusable folder ends the search";
}

TEST_F(FileHelpers, SortedListingSkipsFolders)
{
    for (const char* name : {"b.mod", "B.mod", "a.mod", "a.mod.bak", "notes.txt", "_x.mod"}) Write(name, "x");
    fs::create_directory(m_dir / "sub.mod");
    std::vector<std::string> names{"kept"};
    GetSortedFileList(Stored("*.mod"), names);
    // Results are added after what the list already holds and sorted by byte value: 'B' (0x42),
    // '_' (0x5F), 'a' (0x61). The pattern must match to the end of the name, which leaves out
    // "a.mod.bak".
    EXPECT_EQ(names, (std::vector<std::string>{"kept", "B.mod", "_x.mod", "a.mod", "b.mod"}));
    names.clear();
    GetSortedFileList(Stored("?.mod"), names);
    // The question mark stands for exactly one character, so "_x.mod" drops out.
    EXPECT_EQ(names, (std::vector<std::string>{"B.mod", "a.mod", "b.mod"}));
    names.clear();
    GetSortedFileList(Stored("missing\\*"), names);
    EXPECT_TRUE(names.empty());
}

}  // namespace
