/*
 * Checks which names may reach the install folder and what happens to files copied, staged or
 * deleted there. Name rules are tested first on plain strings, then with links on disk, and the
 * fixture adds a real install folder with a staging folder "tmp" inside it. The install path ends
 * in a slash, so names are simply appended to it. A refusal is checked both by its return value
 * and by looking at the files, which must be as they were.
 */
#include "DataTable.h"
#include "FilesFixture.h"
#include "InstallDirectory.h"
#include "InstallName.h"

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

namespace {

namespace fs = std::filesystem;

Bytes Text(const std::string& text) { return Bytes(text.begin(), text.end()); }

// Backslashes count as separators, and empty and "." parts are dropped. The known folders get
// their fixed spelling at the start of the name only, so "sub/reports/x" keeps its lower case. A
// ".." is refused even where the path would stay inside, as in "Reports\..\Corviskline.db", and so
// is a name with nothing left, such as "./".
TEST(InstallName, NormalizesOrRefuses)
{
    const struct {
        std::string name;
        std::optional<std::string> expected;
    } cases[] = {
        {"termcap.db", "termcap.db"},
        {"reports\\out.html", "Reports/out.html"},
        {"REPORTTEMPLATES/./a//b.sql", "ReportTemplates/a/b.sql"},
        {"sub/reports/x", "sub/reports/x"},
        {"", std::nullopt},
        {".", std::nullopt},
        {"./", std::nullopt},
        {"../x", std::nullopt},
        {"a/../../x", std::nullopt},
        {"Reports\\..\\Corviskline.db", std::nullopt},
        {"/etc/passwd", std::nullopt},
        {"\\etc\\passwd", std::nullopt},
        {std::string("a\0b", 3), std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(NormalizeInstallName(c.name), c.expected) << c.name;
}

TEST(InstallName, ProtectsTheServersOwnFiles)
{
    // The match ignores case and covers files made beside a database, such as journals and
    // backups.
    for (const char* name : {"Corviskline.db", "corviskline.DB", "CKHistory.db", "Corviskline.db-journal",
                             "CKHistory.db-wal", "Corviskline.db.bak", "Brevane_12_14_2026_13.log", "brevane.conf",
                             "server.key", "server.pem", "server.crt", "ScheduledEventOwners",
                             "scheduledeventowners.new", "SyncJournal.db", "SyncJournal.db-wal"})
        EXPECT_TRUE(IsProtectedInstallFile(name)) << name;
    // Protection applies to names directly in the install folder: the same database name under
    // "tmp" is not protected, and ending in ".db" is not enough by itself.
    for (const char* name : {"termcap.db", "firmware.vyx", "a.mod", "tmp/Corviskline.db", "Reports/Brevane_1.log"})
        EXPECT_FALSE(IsProtectedInstallFile(name)) << name;
}

TEST(InstallName, LinksMayNotLeadOut)
{
    CScratchDir folder, outside;
    const std::string install = folder.File("");
    WriteFileBytes(outside.File("secret"), Text("x"));
    WriteFileBytes(install + "Corviskline.db", Text("db"));
    fs::create_directory(install + "Reports");
    fs::create_directory_symlink(outside.File(""), install + "Reports/away");
    fs::create_symlink(outside.File("secret"), install + "secret");
    // This link stays inside the folder but points at a protected file, so checking its own name
    // would not be enough.
    fs::create_symlink(install + "Corviskline.db", install + "db.link");
    fs::create_symlink(install + "Reports", install + "inside");

    EXPECT_EQ(ResolveInstallName(install, "Reports/away/secret"), std::nullopt);
    // The file does not exist, yet the name is refused, because the folder link on the way already
    // leads out.
    EXPECT_EQ(ResolveInstallName(install, "Reports/away/new"), std::nullopt);
    EXPECT_EQ(ResolveInstallName(install, "secret"), std::nullopt);
    EXPECT_EQ(ResolveInstallName(install, "db.link"), std::nullopt);
    EXPECT_EQ(ResolveInstallName(install, "Corviskline.db"), std::nullopt);
    // A link to a place inside is accepted, and the result keeps the link's name instead of its
    // target.
    EXPECT_EQ(ResolveInstallName(install, "inside/out.html"), install + "inside/out.html");
    // Neither "new" nor the file exists yet; a name to be created resolves as well.
    EXPECT_EQ(ResolveInstallName(install, "reports\\new\\out.html"), install + "Reports/new/out.html");
}

class InstallDirectoryTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so the tests can rely on the
        // staging folder.
        ASSERT_TRUE(directory.MakeStagingFolder());
        WriteFileBytes(outside.File("new.mod"), Text("new"));
        WriteFileBytes(install + "old.mod", Text("old"));
    }
    Bytes At(const std::string& name) { return ReadFileBytes(install + name); }

    // Members are built in this order: the install path needs the scratch folder, and the
    // directory object needs the path.
    CScratchDir folder, outside;
    const std::string install = folder.File("");
    CInstallDirectory directory{install};
};

TEST_F(InstallDirectoryTest, CopyRules)
{
    // Outside folder: always a copy, even with move; an existing file needs overwrite.
    std::string destination = install + "old.mod";
    // The last two arguments are overwrite and move. The destination is passed in and comes back
    // as the full path that was used.
    EXPECT_EQ(directory.CopyToInstallDirectory(outside.File("new.mod"), destination, false, true), -1);
    EXPECT_EQ(At("old.mod"), Text("old"));
    EXPECT_EQ(directory.CopyToInstallDirectory(outside.File("new.mod"), destination, true, true), 0);
    EXPECT_EQ(At("old.mod"), Text("new"));
    EXPECT_TRUE(fs::exists(outside.File("new.mod")));

    // Empty destination: the install folder plus the source's name.
    destination.clear();
    EXPECT_EQ(directory.CopyToInstallDirectory(outside.File("new.mod"), destination, false, false), 0);
    EXPECT_EQ(destination, install + "new.mod");

    // The same file in place: nothing to do.
    destination.clear();
    // Source and destination are one file, so the call succeeds without overwrite, and the move
    // must not remove the file.
    EXPECT_EQ(directory.CopyToInstallDirectory(install + "new.mod", destination, false, true), 0);
    EXPECT_EQ(At("new.mod"), Text("new"));

    // From staging: move renames, copy keeps the staged file.
    WriteFileBytes(install + "tmp/a.mod", Text("a"));
    destination.clear();
    EXPECT_EQ(directory.CopyToInstallDirectory(install + "tmp/a.mod", destination, false, false), 0);
    EXPECT_TRUE(fs::exists(install + "tmp/a.mod"));
    // A bare name is taken relative to the install folder.
    destination = "b.mod";
    EXPECT_EQ(directory.CopyToInstallDirectory(install + "tmp/a.mod", destination, false, true), 0);
    EXPECT_EQ(destination, install + "b.mod");
    EXPECT_FALSE(fs::exists(install + "tmp/a.mod"));
    EXPECT_EQ(At("b.mod"), Text("a"));

    // A missing source keeps the old file and leaves no temporary copy behind.
    destination = "b.mod";
    // A missing staged file gives ENOENT and a missing outside file gives 1. Overwrite is set in
    // both calls, so "b.mod" would be lost if it were removed before the source had been read.
    EXPECT_EQ(directory.CopyToInstallDirectory(install + "tmp/gone", destination, true, false), ENOENT);
    EXPECT_EQ(directory.CopyToInstallDirectory(outside.File("gone"), destination, true, false), 1);
    EXPECT_EQ(At("b.mod"), Text("a"));
    // Comparing the whole listing also catches a temporary file under an unexpected name; a set is
    // used because directory order is unspecified.
    std::set<std::string> entries;
    for (const auto& entry : fs::directory_iterator(install)) entries.insert(entry.path().filename());
    EXPECT_EQ(entries, (std::set<std::string>{"tmp", "old.mod", "new.mod", "a.mod", "b.mod"}));
}

TEST_F(InstallDirectoryTest, DestinationsOutsideOrProtectedAreRefused)
{
    WriteFileBytes(install + "Corviskline.db", Text("db"));
    // The last name begins with the install path and still leads out, so comparing the start of
    // the path would not be enough.
    for (const std::string& name : std::vector<std::string>{"../escape.mod", "/etc/passwd", install + "Corviskline.db",
                                                            "CKHistory.db", install + "../x.mod"}) {
        std::string destination = name;
        EXPECT_EQ(directory.CopyToInstallDirectory(outside.File("new.mod"), destination, true, false), EACCES) << name;
    }
    EXPECT_EQ(At("Corviskline.db"), Text("db"));
    EXPECT_FALSE(fs::exists(folder.File("../escape.mod")));
}

TEST_F(InstallDirectoryTest, SaveTempFile)
{
    const Bytes bytes(25000, 7);
    // Only the part after the last separator is kept, even from a Windows path, and the name comes
    // back as the full path in staging.
    std::string name = "C:\\peer\\received.mod";
    EXPECT_EQ(directory.SaveTempFile(name, bytes.size(), bytes.data()), 0);
    EXPECT_EQ(name, install + "tmp/received.mod");
    EXPECT_EQ(ReadFileBytes(name), bytes);

    // A link planted in the staging folder is not followed.
    fs::create_symlink(outside.File("new.mod"), install + "tmp/planted");
    // The name is copied for each round because the call may change it. "dir/" and the empty name
    // have no file part to save under.
    for (std::string refused : std::vector<std::string>{"planted", "..", "dir/", ""}) {
        EXPECT_EQ(directory.SaveTempFile(refused, bytes.size(), bytes.data()), -1) << refused;
    }
    EXPECT_EQ(ReadFileBytes(outside.File("new.mod")), Text("new"));
}

TEST_F(InstallDirectoryTest, DeleteFilesReportsEachName)
{
    fs::create_directory(install + "Reports");
    WriteFileBytes(install + "Reports/out.html", Text("r"));
    WriteFileBytes(install + "Corviskline.db", Text("db"));
    CDataTable result;
    // Six names must give six rows in the same order, so a refused or missing file does not stop
    // the ones after it.
    directory.DeleteFiles({"old.mod", "reports\\out.html", "missing.mod", "../x", "Corviskline.db", "/etc/passwd"},
                          &result);
    ASSERT_EQ(result.GetRowCount(), 6);
    // A missing file is told apart from a forbidden one by the errno name in the second column.
    const char* expected[][2] = {{"OK", ""},          {"OK", ""},          {"Error", "ENOENT"},
                                 {"Error", "EACCES"}, {"Error", "EACCES"}, {"Error", "EACCES"}};
    for (int64_t row = 0; row < 6; ++row) {
        EXPECT_EQ(result.GetString(row, "Result"), expected[row][0]) << row;
        EXPECT_EQ(result.GetString(row, "Error"), expected[row][1]) << row;
    }
    EXPECT_FALSE(fs::exists(install + "old.mod"));
    EXPECT_FALSE(fs::exists(install + "Reports/out.html"));
    EXPECT_TRUE(fs::exists(install + "Corviskline.db"));
}

}  // namespace
