/*
 * Checks settings read from a file that is watched while the process runs. The tests write,
 * replace, link or remove the file, wait until the watch has put the change in force, and then ask
 * for values by name. The settings path is shared by the whole process, so the fixture sets it
 * before each test and clears it afterwards. Other tests cover the choice of the path, unreadable
 * files, the descriptor that signals a change, the number of kernel watches and reading from
 * several threads.
 */
#include "platform/Settings.h"
#include "platform/SettingsWatch.h"
#include "testing/TempSettings.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>
#include <poll.h>

#include <atomic>
#include <thread>
#include <vector>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

// Gives each test an empty folder and a settings path inside it. The file itself does not exist
// until the test writes it.
class SettingsFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The process id keeps test processes that run at the same time out of each other's
        // folder.
        m_dir = std::filesystem::temp_directory_path() / ("settings_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        m_path = (m_dir / "brevane.conf").string();
        SetSettingsPath(m_path);
    }
    void TearDown() override
    {
        // An empty path takes back the one set here, so that later code does not look into the
        // removed folder.
        SetSettingsPath("");
        std::filesystem::remove_all(m_dir);
    }
    // Writes a file; the settings file is then awaited until the watch put it in force.
    void Write(const std::string& text, const std::string& path = {})
    {
        // The temporary stream closes at the end of this statement, so the whole text is in the
        // file before the wait begins.
        std::ofstream(path.empty() ? m_path : path) << text;
        ASSERT_TRUE(WaitForSettingsFile());
    }

    std::filesystem::path m_dir;
    std::string m_path;
};

TEST_F(SettingsFile, ReadsNamedValuesOfTheServerSection)
{
    // The text mixes a comment, a foreign section with the same name in it, carriage returns,
    // blanks around the name and a hex number. LogOutput must come from [Corviskline], so 99 would
    // mean that the sections were mixed up.
    Write("; comment\n[Other]\nLogOutput=99\n\n[Corviskline]\r\n  LogOutput = 0x1E \r\nBlowfishKey=a=b\n"
          "Port=2031\nBad=12x\nEmpty=\n");
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 0x1E);
    EXPECT_EQ(GetSettingInt("logoutput", 0), 0x1E) << "names ignore case";
    EXPECT_EQ(GetSettingString("BlowfishKey", ""), "a=b");
    EXPECT_EQ(GetSettingInt("Port", 0), 2031);
    // A number has to be valid to its last character: "12x" gives the default, not 12.
    EXPECT_EQ(GetSettingInt("Bad", 7), 7);
    EXPECT_EQ(GetSettingInt("Empty", 7), 7);
    // An empty value counts as present. As a string it is returned as it is, while as a number it
    // falls back to the default.
    EXPECT_EQ(GetSettingString("Empty", "x"), "");
    EXPECT_EQ(GetSettingString("Missing", "dflt"), "dflt");
}

TEST_F(SettingsFile, MissingFileOrFolderGivesDefaults)
{
    SetSettingsPath((m_dir / "no" / "such.conf").string());
    EXPECT_EQ(GetSettingInt("LogOutput", 5), 5);
    EXPECT_TRUE(GetSettingsSection("GroupAliases").empty());
}

TEST_F(SettingsFile, OtherSectionsKeepTheirNames)
{
    // Names may hold blanks and backslashes. The section is found without regard to case, but its
    // names come back as written.
    Write("[GroupAliases]\nCorviskline Administrators = admins\nDOMAIN\\Ops=ops\n");
    const auto aliases = GetSettingsSection("groupaliases");
    ASSERT_EQ(aliases.size(), 2u);
    EXPECT_EQ(aliases.at("Corviskline Administrators"), "admins");
    EXPECT_EQ(aliases.at("DOMAIN\\Ops"), "ops");
}

TEST_F(SettingsFile, ChangedValueIsSeenWithoutRestart)
{
    Write("[Corviskline]\nLogOutput=1\n");
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 1);
    Write("[Corviskline]\nLogOutput=2\n");  // rewritten in place, same size
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 2);
    Write("[Corviskline]\nLogOutput=3\n", m_path + ".new");
    std::filesystem::rename(m_path + ".new", m_path);  // replaced the way editors do
    ASSERT_TRUE(WaitForSettingsFile());
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 3);
    // Once the file is gone its values go too, and callers get their defaults.
    std::filesystem::remove(m_path);
    ASSERT_TRUE(WaitForSettingsFile());
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 0);
}

TEST_F(SettingsFile, AFileThatCannotBeReadKeepsTheValuesLastReadAndSaysWhy)
{
    // The path is a link, swapped in one rename from the file to a folder: removing the file first
    // would let the watch see it missing (the defaults) before the folder came.
    const std::string file = (m_dir / "values.conf").string();
    const std::string folder = (m_dir / "folder").string();
    std::filesystem::create_directory(folder);
    std::ofstream(file) << "[Corviskline]\nLogOutput=7\n";
    std::filesystem::create_symlink(file, m_path);
    ASSERT_TRUE(WaitForSettingsFile());
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 7);
    EXPECT_EQ(SettingsFileError(), "");
    // The second link is made under another name and renamed over the first, so the settings path
    // exists at each moment.
    std::filesystem::create_symlink(folder, m_path + ".new");
    std::filesystem::rename(m_path + ".new", m_path);
    // The path now leads to a folder, which can't be read as a file: the 7 stays in force and the
    // error text tells why.
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 7);
    EXPECT_EQ(SettingsFileError(), "Is a directory");
    // Removes the link, not the folder behind it. A missing file is no error, so the text becomes
    // empty again.
    std::filesystem::remove(m_path);
    EXPECT_EQ(SettingsFileError(), "");
    Write("[Corviskline]\nLogOutput=8\n");
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 8);
}

TEST_F(SettingsFile, ALinkedFileInAnotherFolderIsFollowedWhenItChanges)
{
    const auto packaged = m_dir / "packaged";
    std::filesystem::create_directories(packaged);
    const std::string target = (packaged / "brevane.conf").string();
    // The target lies in a folder of its own, so changing it leaves the folder of the settings
    // path untouched. The watch has to cover both places.
    Write("[Corviskline]\nLogOutput=1\n", target);
    std::filesystem::create_symlink(target, m_path);
    ASSERT_TRUE(WaitForSettingsFile());
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 1);
    Write("[Corviskline]\nLogOutput=22\n", target);
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 22) << "an edit of the target in its own folder";
    const std::string other = (packaged / "other.conf").string();
    Write("[Corviskline]\nLogOutput=333\n", other);
    // The link is the same as before and still names the same target path, but another file now
    // stands there.
    std::filesystem::rename(other, target);
    ASSERT_TRUE(WaitForSettingsFile());
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 333) << "the target replaced by a rename";
}

TEST_F(SettingsFile, PathComesFromTheSetterThenTheEnvironment)
{
    const std::string other = (m_dir / "env.conf").string();
    Write("[Corviskline]\nWhere=env\n", other);
    Write("[Corviskline]\nWhere=setter\n");
    // While a path is set, the environment variable has no effect; it counts once the setter is
    // given an empty path.
    setenv("BREVANE_CONFIG", other.c_str(), 1);
    EXPECT_EQ(GetSettingString("Where", ""), "setter");
    SetSettingsPath("");
    EXPECT_EQ(GetSettingsPath(), other);
    EXPECT_EQ(GetSettingString("Where", ""), "env");
    unsetenv("BREVANE_CONFIG");
    EXPECT_EQ(GetSettingsPath(), "/etc/brevane/brevane.conf");
}

TEST_F(SettingsFile, WatchFiresOnceTheChangedValuesAreInForce)
{
    Write("[Corviskline]\nLogOutput=1\n");
    // Created after the first file is in force, so nothing is waiting to be consumed yet.
    CSettingsWatch watch;
    ASSERT_TRUE(watch.IsValid());
    EXPECT_FALSE(watch.Consume());
    // Replaced in one rename: rewritten in place, the watch could fire on the emptied file first.
    std::ofstream(m_path + ".new") << "[Corviskline]\nLogOutput=2\n";
    std::filesystem::rename(m_path + ".new", m_path);
    pollfd ready{watch.GetFd(), POLLIN, 0};
    // A result of 1 means that the descriptor became readable within the time limit; 0 would be a
    // timeout.
    ASSERT_EQ(poll(&ready, 1, WaitBoundMs(10000)), 1);
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 2) << "in force before the watch fires";
    EXPECT_TRUE(watch.Consume());
    // The first Consume used up the signal, so one change is reported once.
    EXPECT_FALSE(watch.Consume());
}

// Watches held by inotify descriptors of this process.
int InotifyWatches()
{
    // The kernel lists each watch as one "inotify wd:" line under the descriptor that holds it.
    int watches = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fdinfo"))
    {
        std::ifstream info(entry.path());
        for (std::string line; std::getline(info, line);)
            if (line.starts_with("inotify wd:")) ++watches;
    }
    return watches;
}

TEST_F(SettingsFile, AMissingFolderIsWatchedFromAboveAndAddsNoWatchPerRead)
{
    const auto folder = m_dir / "later" / "etc";
    const std::string path = (folder / "brevane.conf").string();
    SetSettingsPath(path);
    // Counted after the path is set, so the figure includes what waiting for the missing folder
    // takes. A thousand reads must not raise it.
    const int watches = InotifyWatches();
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(GetSettingInt("LogOutput", 5), 5);
    EXPECT_EQ(InotifyWatches(), watches);

    std::filesystem::create_directories(folder);
    Write("[Corviskline]\nLogOutput=6\n", path);
    EXPECT_EQ(GetSettingInt("LogOutput", 5), 6) << "the folder made later is watched in turn";
    // The same count as before the folder existed: watching the new folder takes the place of the
    // earlier watch instead of adding to it.
    EXPECT_EQ(InotifyWatches(), watches);
}

TEST_F(SettingsFile, ConcurrentReadersSeeWholeFilesInTheOrderWritten)
{
    Write("[Corviskline]\nA=0\nB=0\n");
    std::atomic<bool> done{false};
    std::vector<std::thread> readers;
    std::atomic<int> faults{0};
    for (int t = 0; t < 4; ++t)
        readers.emplace_back([&] {
            // Each reader keeps its own last value, since the order can be judged only within one
            // thread.
            int64_t last = 0;
            while (!done.load())
            {
                // A and B are compared within one section, which must come from one file. The
                // later call for A may already see a newer file, so it is checked only for not
                // going backwards.
                const auto section = GetSettingsSection("Corviskline");
                const int64_t a = GetSettingInt("A", -1);
                if (section.size() != 2 || section.at("A") != section.at("B") || a < last) ++faults;
                last = a;
            }
        });
    for (int value = 1; value <= 20; ++value)
    {
        // Replaced whole, as installers do: a file rewritten in place may be read half written.
        const std::string text = "[Corviskline]\nA=" + std::to_string(value) + "\nB=" + std::to_string(value) + "\n";
        std::ofstream(m_path + ".new") << text;
        std::filesystem::rename(m_path + ".new", m_path);
        EXPECT_TRUE(WaitForSettingsFile());
    }
    // The readers run until this is set and are joined before the count is read, so no fault can
    // be missed.
    done = true;
    for (auto& reader : readers) reader.join();
    EXPECT_EQ(faults.load(), 0);
    EXPECT_EQ(GetSettingInt("A", 0), 20);
}

}  // namespace
