#include "platform/Settings.h"
#include "platform/SettingsWatch.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>

namespace {

class SettingsFile : public ::testing::Test
{
protected:
    void SetUp() override
    {
        m_dir = std::filesystem::temp_directory_path() / ("settings_" + std::to_string(getpid()));
        std::filesystem::create_directories(m_dir);
        m_path = (m_dir / "brevane.conf").string();
        SetSettingsPath(m_path);
    }
    void TearDown() override
    {
        SetSettingsPath("");
        std::filesystem::remove_all(m_dir);
    }
    void Write(const std::string& text, const std::string& path = {})
    {
        std::ofstream(path.empty() ? m_path : path) << text;
    }

    std::filesystem::path m_dir;
    std::string m_path;
};

TEST_F(SettingsFile, ReadsNamedValuesOfTheServerSection)
{
    Write("; comment\n[Other]\nLogOutput=99\n\n[Corviskline]\r\n  LogOutput = 0x1E \r\nBlowfishKey=a=b\n"
          "Port=2031\nBad=12x\nEmpty=\n");
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 0x1E);
    EXPECT_EQ(GetSettingInt("logoutput", 0), 0x1E) << "names ignore case";
    EXPECT_EQ(GetSettingString("BlowfishKey", ""), "a=b");
    EXPECT_EQ(GetSettingInt("Port", 0), 2031);
    EXPECT_EQ(GetSettingInt("Bad", 7), 7);
    EXPECT_EQ(GetSettingInt("Empty", 7), 7);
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
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 3);
    std::filesystem::remove(m_path);
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 0);
}

TEST_F(SettingsFile, AFileThatCannotBeReadKeepsTheValuesLastReadAndSaysWhy)
{
    Write("[Corviskline]\nLogOutput=7\n");
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 7);
    EXPECT_EQ(SettingsFileError(), "");
    std::filesystem::remove(m_path);
    std::filesystem::create_directory(m_path);
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 7);
    EXPECT_EQ(SettingsFileError(), "Is a directory");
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
    Write("[Corviskline]\nLogOutput=1\n", target);
    std::filesystem::create_symlink(target, m_path);
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 1);
    Write("[Corviskline]\nLogOutput=22\n", target);
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 22) << "an edit of the target in its own folder";
    const std::string other = (packaged / "other.conf").string();
    Write("[Corviskline]\nLogOutput=333\n", other);
    std::filesystem::rename(other, target);
    EXPECT_EQ(GetSettingInt("LogOutput", 0), 333) << "the target replaced by a rename";
}

TEST_F(SettingsFile, PathComesFromTheSetterThenTheEnvironment)
{
    const std::string other = (m_dir / "env.conf").string();
    Write("[Corviskline]\nWhere=env\n", other);
    Write("[Corviskline]\nWhere=setter\n");
    setenv("BREVANE_CONFIG", other.c_str(), 1);
    EXPECT_EQ(GetSettingString("Where", ""), "setter");
    SetSettingsPath("");
    EXPECT_EQ(GetSettingsPath(), other);
    EXPECT_EQ(GetSettingString("Where", ""), "env");
    unsetenv("BREVANE_CONFIG");
    EXPECT_EQ(GetSettingsPath(), "/etc/brevane/brevane.conf");
}

TEST_F(SettingsFile, WatchReportsChangesOfTheFileOnly)
{
    CSettingsWatch watch(m_path);
    ASSERT_TRUE(watch.IsValid());
    EXPECT_FALSE(watch.Consume());
    Write("unrelated", (m_dir / "other.txt").string());
    EXPECT_FALSE(watch.Consume());
    Write("[Corviskline]\n");
    EXPECT_TRUE(watch.Consume());
    EXPECT_FALSE(watch.Consume());
}

}  // namespace
