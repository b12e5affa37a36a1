/*
 * Tests how the terminal capability file gets from disk into the TerminalCapabilities and
 * CameraCapabilities tables. Each test builds a file with the fixture's writer, then loads it at
 * start, turns it into statements only, or installs it over the current one. The results are read
 * back from the database, the installed file and the recorded events. The two kinds of call report
 * in opposite ways: loading gives 1 for success and 0 for failure, installing gives 0 for success
 * and 1 for failure.
 */
#include "FilesFixture.h"
#include "Sha1.h"

#include <filesystem>

namespace {

// The rows are shorter than the table or carry an apostrophe on purpose: missing values must read
// back as empty, and o'clock must survive being put into an SQL statement.
const CapabilityTable kTerminals = TerminalTable({{"RK-40-100", "MAX_MONITORS", "2"},
                                                  {"RK-40-100", "VIDEO", "1024x768 60Hz 16M Colors"},
                                                  {"RK-20-100", "MAX_MONITORS", "1", "", "", "", "o'clock"}});
const CapabilityTable kCameras{{"Model", "Attribute", "V1", "V2", "V3", "V4", "V5", "V6"}, {{"CAM-1", "FPS", "30"}}};

class TermcapTest : public FilesFixture
{
protected:
    std::string Termcap() const { return install + "termcap.db"; }
    // Builds the statements and drops them, so a case can check the verdict on a file without
    // changing the database rows.
    int Load(const std::string& path)
    {
        CStringArrayEx statements;
        return files->LoadTermcap(path, statements);
    }
};

TEST_F(TermcapTest, StartLoadFillsBothTablesByPosition)
{
    // Columns are taken by position: other names load the same.
    CapabilityTable renamed = kTerminals;
    // The terminal table has seven columns (TableShapes removes one to get six), so the eighth
    // name here also shows that a surplus column does not stop the load.
    renamed.columns = {"a", "b", "c", "d", "e", "f", "g", "ignored"};
    WriteCapabilities(Termcap(), &renamed, &kCameras);
    EXPECT_EQ(files->LoadTermcapAtStart(config), 1);
    EXPECT_EQ(Rows("select Model, Attribute, V1, V2, V3, V4, V5 from TerminalCapabilities order by Model, Attribute"),
              (std::vector<std::string>{"RK-20-100|MAX_MONITORS|1||||o'clock", "RK-40-100|MAX_MONITORS|2||||",
                                        "RK-40-100|VIDEO|1024x768 60Hz 16M Colors||||"}));
    EXPECT_EQ(Rows("select Model, Attribute, V1, V2, V3, V4, V5, V6 from CameraCapabilities"), (std::vector<std::string>{"CAM-1|FPS|30|||||"}));
    EXPECT_TRUE(eventLog.empty());
}

TEST_F(TermcapTest, DamagedOrIncompleteFilesDoNotLoad)
{
    WriteCapabilities(Termcap(), &kTerminals, &kCameras);
    const Bytes good = ReadFileBytes(Termcap());
    Bytes flipped = good;
    // The file has at least 40 bytes, as the cut below takes that many, so its middle lies at byte
    // 20 or later: in the stream, not in the checksum.
    flipped[good.size() / 2] ^= 1;
    Bytes checksumFlipped = good;
    checksumFlipped[3] ^= 0x80;
    // The plain digest, each word most significant byte first.
    Bytes bigEndian = good;
    const Sha1Digest digest = Sha1Of(good.data() + 20, good.size() - 20);
    // Byte 0 takes the top eight bits of word 0 (shift 24) and byte 3 the lowest (shift 0), the
    // reverse of the order the file uses.
    for (size_t i = 0; i < 20; ++i) bigEndian[i] = uint8_t(digest[i / 4] >> (8 * (3 - i % 4)));
    // A checksum that matches a stream cut short.
    Bytes cut(good.begin(), good.begin() + 40);
    // The digest covers just the 20 stream bytes that remain, so the checksum test passes and the
    // load has to fail on the stream itself.
    const Sha1Digest cutDigest = Sha1Of(cut.data() + 20, 20);
    // Least significant byte first, as the loader expects: byte 5 is word 1 shifted right by 8.
    for (size_t i = 0; i < 20; ++i) cut[i] = uint8_t(cutDigest[i / 4] >> (8 * (i % 4)));

    const std::string corrupt = "Termcap.db corrupt";
    const struct {
        const char* what;
        Bytes file;
        std::string event;
    } cases[] = {
        {"flipped byte", flipped, corrupt},
        {"flipped checksum byte", checksumFlipped, corrupt},
        {"big-endian checksum", bigEndian, corrupt},
        {"shorter than the checksum", Bytes(good.begin(), good.begin() + 12), corrupt},
        {"stream cut short", cut, ""},
    };
    for (const auto& c : cases) {
        WriteFileBytes(Termcap(), c.file);
        eventLog.clear();
        EXPECT_EQ(Load(Termcap()), 0) << c.what;
        // An empty event in a case means that nothing may be logged, not that the event is left
        // unchecked.
        EXPECT_EQ(eventLog, c.event.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.event}) << c.what;
    }
    eventLog.clear();
    EXPECT_EQ(Load(install + "missing.db"), 0);
    EXPECT_EQ(eventLog, std::vector<std::string>{"Error opening termcap.db Terminal Capabilities Database"});
}

// The camera table may be absent, but one that is present needs all eight columns, and a fault in
// it also refuses the good terminal table beside it.
TEST_F(TermcapTest, TableShapes)
{
    const CapabilityTable noColumns{{}, {}};
    CapabilityTable sixColumns = kTerminals;
    sixColumns.columns.pop_back();
    CapabilityTable shortCamera = kCameras;
    shortCamera.columns.pop_back();
    const struct {
        const char* what;
        const CapabilityTable* terminals;
        const CapabilityTable* cameras;
        int result;
    } cases[] = {
        {"terminals only", &kTerminals, nullptr, 1},
        {"no terminal table", nullptr, &kCameras, 0},
        {"terminal table without columns", &noColumns, &kCameras, 0},
        {"camera table without columns", &kTerminals, &noColumns, 0},
        {"six terminal columns", &sixColumns, &kCameras, 0},
        {"seven camera columns", &kTerminals, &shortCamera, 0},
    };
    for (const auto& c : cases) {
        WriteCapabilities(Termcap(), c.terminals, c.cameras);
        EXPECT_EQ(Load(Termcap()), c.result) << c.what;
    }
}

TEST_F(TermcapTest, InstallReplacesFileAndRowsTogether)
{
    WriteCapabilities(Termcap(), &kTerminals, &kCameras);
    ASSERT_EQ(files->LoadTermcapAtStart(config), 1);

    const CapabilityTable next = TerminalTable({{"RK-80-200", "MAX_MONITORS", "4"}});
    const std::string source = folder.File("upload.db");
    // The new file has no camera table, so the camera row loaded above must vanish: an install
    // replaces the old contents and does not merge with them.
    WriteCapabilities(source, &next, nullptr);
    std::string error;
    EXPECT_EQ(files->InstallTermcapFile(source, error, false), 0);
    EXPECT_EQ(error, "");
    EXPECT_EQ(Rows("select Model, V1 from TerminalCapabilities"), std::vector<std::string>{"RK-80-200|4"});
    EXPECT_TRUE(Rows("select * from CameraCapabilities").empty());
    EXPECT_EQ(ReadFileBytes(Termcap()), ReadFileBytes(source));
    EXPECT_EQ(installEvents, std::vector<std::string>{"INSTALLTERMCAPEVENT: New termcap installed"});
}

TEST_F(TermcapTest, FailedInstallChangesNothing)
{
    WriteCapabilities(Termcap(), &kTerminals, &kCameras);
    ASSERT_EQ(files->LoadTermcapAtStart(config), 1);
    const Bytes installed = ReadFileBytes(Termcap());
    const auto rows = Rows("select * from TerminalCapabilities");

    CapabilityTable sixColumns = TerminalTable({{"RK-80-200", "MAX_MONITORS", "4"}});
    sixColumns.columns.pop_back();
    const std::string bad = folder.File("six.db");
    WriteCapabilities(bad, &sixColumns, nullptr);
    // A file that loads but whose rows the database refuses.
    const std::string good = folder.File("good.db");
    const CapabilityTable next = TerminalTable({{"RK-80-200", "MAX_MONITORS", "4"}});
    WriteCapabilities(good, &next, nullptr);

    // The order matters: the trigger is created only for the second source and then stays, so
    // six.db has to fail without its help.
    for (const std::string& source : {bad, good}) {
        if (source == good)
            Run("create temp trigger refuse before insert on TerminalCapabilities begin select raise(abort, 'no'); end");
        std::string error;
        eventLog.clear();
        EXPECT_EQ(files->InstallTermcapFile(source, error, false), 1) << source;
        EXPECT_EQ(error, "Error loading Terminal Capabilities Database file");
        EXPECT_EQ(eventLog.back(), "Error loading Terminal Capabilities Database file '" + source + "'");
        EXPECT_EQ(ReadFileBytes(Termcap()), installed);
        EXPECT_EQ(Rows("select * from TerminalCapabilities"), rows);
        // No half-finished copy may stay beside the installed file after a failure.
        EXPECT_FALSE(std::filesystem::exists(install + "termcap.db.new"));
    }
    EXPECT_TRUE(installEvents.empty());
}

}  // namespace
