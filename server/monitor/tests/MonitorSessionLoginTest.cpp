#include "BootServices.h"
#include "ConfigDatabase.h"
#include "TerminalMonitorThread.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class MonitorSessionLoginTest : public ConfigDatabase
{
protected:
    void SetUp() override
    {
        ConfigDatabase::SetUp();
        Exec("Insert into TerminalServerGroups (id, Name, GroupType, TerminalServers) values (10, 'Office', 'RDP', '')");
        Exec("Insert into Users (UserId, Attribute, Value) values (5, 'Name', 'anna'), (5, 'CardNumber', 'C-55'), "
             "(5, 'TerminalServerGroup', '10'), (6, 'Name', 'bert')");
        AddTerminal(7, "Press 7", "00:11:22:33:44:07");
        services.db = &config;
        services.addLocalEventHistory = [this](const LocalEventHistoryRow& row) {
            history.push_back(row.option + "|" + row.parameter + "|" + row.value + "|" + row.objectType + "|" +
                              std::to_string(row.objectId) + "|" + row.objectName + "|" + row.user + "|" +
                              row.description);
        };
    }
    std::unique_ptr<CTerminalMonitorThread> Monitor(int64_t terminalId)
    {
        auto monitor = std::make_unique<CTerminalMonitorThread>(services, nullptr, -1);
        monitor->terminalId = terminalId;
        monitor->terminalName = "Press 7";
        monitor->LoadTerminalProperties();
        return monitor;
    }
    static bool HasUserGroup(CTerminalMonitorThread& monitor)
    {
        for (const TerminalGroup& group : monitor.Groups())
            if (group.userGroup) return true;
        return false;
    }

    MonitorServices services;
    std::vector<std::string> history;
};

TEST_F(MonitorSessionLoginTest, CurrentUserChangesKeepLoginRowsGroupsAndHistory)
{
    const auto monitor = Monitor(7);
    monitor->SetCurrentUser("Anna");
    EXPECT_EQ(monitor->currentUserId, 5);
    EXPECT_EQ(Value("Select Value from TerminalProperties where TerminalId = 7 and Property = 'CONTEXTUSER'"), "Anna");
    EXPECT_EQ(Value("Select UserId from UserLogin where TerminalId = 7"), "5");
    EXPECT_TRUE(HasUserGroup(*monitor));
    EXPECT_EQ(history, (std::vector<std::string>{
                           "LogTermMonitorEvents|UserAuthentication|Login|user|5|Anna||Logged in to terminal Press 7",
                           "LogTermMonitorEvents|UserAuthentication|Login|terminal|7|Press 7||User Anna logged in"}));

    // From a known user to an unknown name: the log-off events, no login events.
    history.clear();
    Exec("Insert into UserProperties (UserId, TerminalId, Property, Value) values (5, 7, 'Shift', 'late')");
    monitor->SetCurrentUser("%s%n nobody");
    EXPECT_EQ(monitor->currentUserId, -1);
    EXPECT_EQ(Value("Select Value from TerminalProperties where TerminalId = 7 and Property = 'CONTEXTUSER'"),
              "%s%n nobody");
    EXPECT_EQ(Value("Select count(*) from UserLogin"), "0");
    EXPECT_EQ(Value("Select count(*) from UserProperties"), "0");
    EXPECT_FALSE(HasUserGroup(*monitor));
    EXPECT_EQ(history, (std::vector<std::string>{
                           "LogTermMonitorEvents|UserAuthentication|Logoff|user|5|Anna||Logged off of terminal Press 7",
                           "LogTermMonitorEvents|UserAuthentication|Logoff|terminal|7|Press 7||User Anna logged off"}));

    // One known user to another replaces the login row.
    monitor->SetCurrentUser("anna");
    monitor->SetCurrentUser("bert");
    EXPECT_EQ(Value("Select group_concat(UserId) from UserLogin where TerminalId = 7"), "6");
    EXPECT_FALSE(HasUserGroup(*monitor));
}

TEST_F(MonitorSessionLoginTest, UnidentifiedTerminalChangesOnlyTheCurrentUser)
{
    for (const int64_t id : {int64_t{0}, int64_t{-1}})
    {
        const auto monitor = Monitor(id);
        monitor->SetCurrentUser("anna");
        EXPECT_EQ(monitor->currentUserId, 5);
        EXPECT_EQ(monitor->currentUserName, "anna");
        EXPECT_FALSE(HasUserGroup(*monitor));
        monitor->SetCurrentUser("");
        EXPECT_EQ(monitor->currentUserId, -1);
    }
    EXPECT_EQ(Value("Select count(*) from TerminalProperties"), "0");
    EXPECT_EQ(Value("Select count(*) from UserLogin"), "0");
    // The log-off events name the terminal even when it is unidentified; no login ever.
    for (const std::string& row : history) EXPECT_NE(row.find("|Logoff|"), std::string::npos) << row;
}

}  // namespace
