/*
 * Checks what the service module makes of the settings file: the install folder, the log mask and
 * the security groups switch. Each step replaces the file, waits until the change has been taken
 * in and calls ReadSettings, with true as at a start and with false for a later reread. The switch
 * and the log belong to the whole process, so the fixture resets them around each test.
 */
#include "CallerPermissions.h"
#include "LogFile.h"
#include "SecurityGroupsSwitch.h"
#include "ServiceModule.h"
#include "TablePolicy.h"
#include "platform/Settings.h"
#include "testing/ScratchDir.h"
#include "testing/TempSettings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

namespace {

class ServiceModuleSettings : public ::testing::Test
{
protected:
    void SetUp() override
    {
        SetSecurityGroupsEnabled(true);
        SetSettingsPath(dir.File("brevane.conf"));
    }
    void TearDown() override
    {
        SetSettingsPath("");
        SetSecurityGroupsEnabled(true);
        GetLogFile().SetEnabledMask(0);
    }
    void Write(const std::string& lines)
    {
        // Replaces the whole file, so a setting left out of the lines is absent. The temporary
        // stream closes at the end of this statement, before the wait begins.
        std::ofstream(dir.File("brevane.conf")) << "[Corviskline]\n" << lines;
        ASSERT_TRUE(WaitForSettingsFile());
    }

    CScratchDir dir;
    CServiceModule& module = GetServiceModule();
};

TEST_F(ServiceModuleSettings, InstallFolderFromTheSettingOrTheCurrentFolder)
{
    Write("Install Directory=" + dir.File("install") + "\n");
    module.ReadSettings(true);
    // The folder gets a closing slash that the setting lacks, and the log file pattern is built on
    // it.
    EXPECT_EQ(module.GetInstallDirectory(), dir.File("install") + "/");
    EXPECT_EQ(GetLogFile().GetFileNamePattern(), dir.File("install") + "/Brevane_%m_%d_%Y_%H.log");

    const std::string current = std::filesystem::current_path().string() + "/";
    Write("LogOutput=2\n");
    module.ReadSettings(true);
    EXPECT_EQ(module.GetInstallDirectory(), current);
    // A missing file must lead to the same folder as a file without the setting.
    std::filesystem::remove(dir.File("brevane.conf"));
    ASSERT_TRUE(WaitForSettingsFile());
    module.ReadSettings(true);
    EXPECT_EQ(module.GetInstallDirectory(), current);
}

TEST_F(ServiceModuleSettings, LogOutputFollowsTheFileAndKeepsItsValueForNoNumber)
{
    Write("LogOutput=0x0a\n");
    module.ReadSettings(true);
    EXPECT_EQ(GetLogFile().GetEnabledMask(), 0x0au);
    // Text that is no number leaves the mask at 0x0a, while the empty value further down sets it
    // to 0.
    Write("LogOutput=lots\n");
    module.ReadSettings(false);
    EXPECT_EQ(GetLogFile().GetEnabledMask(), 0x0au);
    Write("LogOutput=\n");
    module.ReadSettings(false);
    EXPECT_EQ(GetLogFile().GetEnabledMask(), 0u);
}

TEST_F(ServiceModuleSettings, SecurityGroupsGoOffByNoOrZeroAndStayOffUntilRestart)
{
    struct Case
    {
        const char* value;
        bool enabled;
    };
    // Case does not matter and the whole word counts, so "nope" leaves the groups on. The null
    // entry writes no line at all.
    const Case cases[] = {{"NO", false}, {"no", false}, {"0", false}, {"0x0", false},
                          {"1", true},   {"yes", true}, {"nope", true}, {nullptr, true}};
    for (const Case& c : cases) {
        // Starts each case with the switch on, so that an off result comes from its own value.
        SetSecurityGroupsEnabled(true);
        Write(c.value ? std::string("EnableSecurityGroups=") + c.value + "\n" : "");
        module.ReadSettings(true);
        EXPECT_EQ(SecurityGroupsEnabled(), c.enabled) << (c.value ? c.value : "absent");
    }

    SetSecurityGroupsEnabled(true);
    Write("EnableSecurityGroups=no\n");
    module.ReadSettings(true);
    // With the groups off, a caller has every right.
    EXPECT_EQ(GetCallerPermissions(GetBrevaneSecurity()), kAllRights);
    Write("EnableSecurityGroups=1\n");
    // A reread does not bring the groups back, although the file now says 1.
    module.ReadSettings(false);
    EXPECT_FALSE(SecurityGroupsEnabled());
    EXPECT_EQ(GetCallerPermissions(GetBrevaneSecurity()), kAllRights);
}

}  // namespace
