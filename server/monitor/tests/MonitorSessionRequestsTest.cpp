#include "MonitorHandlerFixture.h"

#include "LogFile.h"

#include <gtest/gtest.h>

namespace {

using namespace monitor_tests;

class MonitorSessionRequests : public MonitorHandlerTest
{
protected:
    void SetUp() override
    {
        MonitorHandlerTest::SetUp();
        AddTerminal(7, "Press 7", "00:1a:2b:00:00:07");
    }
    static std::string Counted(const std::string& text)
    {
        const auto size = static_cast<uint32_t>(text.size());
        return std::string{static_cast<char>(size >> 24), static_cast<char>(size >> 16), static_cast<char>(size >> 8),
                           static_cast<char>(size)} +
               text;
    }
};

TEST_F(MonitorSessionRequests, BuildNumberAndUnknownCodes)
{
    CTerminalMonitorThread& session = Session(7);
    Send(session, 26, 1);
    const MonitorReply build = Receive();
    EXPECT_EQ(build.flags, 2);
    EXPECT_EQ(build.payload, "4102");
    EXPECT_FALSE(Exchange(session, 26, 2));
    EXPECT_FALSE(Exchange(session, 26, 3));
    for (const uint16_t code : {0, 40, 47, 58, 60})
    {
        const std::optional<MonitorReply> reply = Exchange(session, code, 1);
        ASSERT_TRUE(reply) << code;
        EXPECT_EQ(reply->code, code);
        EXPECT_EQ(reply->flags, 26);
        EXPECT_EQ(reply->payload, "");
    }
}

TEST_F(MonitorSessionRequests, UnidentifiedSessionsLearnNothingOfUsersAndTerminals)
{
    Exec("Insert into Users (UserId, Attribute, Value) values (5, 'Name', 'anna')");
    Exec("Insert into TerminalServerGroups (id, Name, GroupType) values (1, 'G1', 'RDP')");
    CTerminalMonitorThread& known = Session(7);
    CTerminalMonitorThread& unknown = Session(-1);
    const std::optional<MonitorReply> login = Exchange(unknown, 18, 1, "anna");
    ASSERT_TRUE(login);
    EXPECT_EQ(login->flags, 10);
    struct Case
    {
        uint16_t code;
        std::string request;
    };
    const std::vector<Case> cases = {
        {32, "anna;Unrestricted"}, {32, "nobody;Unrestricted"}, {49, "A\nModel;Name\n7"},
        {50, "E\n0"},             {51, "E\nGroupType\nG1"},   {57, "C\n0"},
    };
    for (const Case& c : cases)
    {
        const std::optional<MonitorReply> answer = Exchange(known, c.code, 1, c.request);
        ASSERT_TRUE(answer) << c.code;
        EXPECT_NE(answer->payload, "") << c.code;
        const std::optional<MonitorReply> refused = Exchange(unknown, c.code, 1, c.request);
        ASSERT_TRUE(refused) << c.code;
        EXPECT_EQ(refused->code, c.code);
        EXPECT_EQ(refused->flags, login->flags) << c.code;
        EXPECT_EQ(refused->payload, login->payload) << c.code;
        EXPECT_FALSE(Exchange(unknown, c.code, 2, c.request)) << c.code;
    }
}

TEST_F(MonitorSessionRequests, PermissionChecks)
{
    Exec("Insert into Users (UserId, Attribute, Value) values (5, 'Name', 'Anna'), (5, 'Permissions', ''), "
         "(6, 'Name', 'carl'), (6, 'Permissions', '')");
    Exec("Insert into AccessGroups (id, Name) values (1, 'Operators'), (2, 'Fitters')");
    Exec("Insert into Permissions (objecttype, objectid, accessgroup) values ('user', 5, 1), ('terminal', 6, 2)");
    CTerminalMonitorThread& session = Session(7);
    struct Case
    {
        std::string request;
        int flags;
        std::string answer;
    };
    const std::vector<Case> cases = {
        {"anna;Unrestricted", 6, "VALID"},
        {"anna;all users", 6, "VALID"},
        {"nobody;Unrestricted", 6, "BADUSER"},
        {"ANNA ; operators", 6, "VALID"},
        {"carl;Operators", 6, "INVALID"},
        {"carl;Fitters", 6, "INVALID"},
        {"anna;Welders", 6, "BADGROUP"},
        {"anna", 74, ""},
        {"anna;Operators;x", 74, ""},
        {"anna' or '1'='1;Operators", 6, "BADUSER"},
    };
    for (const Case& c : cases)
    {
        const std::optional<MonitorReply> reply = Exchange(session, 32, 1, c.request);
        ASSERT_TRUE(reply) << c.request;
        EXPECT_EQ(reply->flags, c.flags) << c.request;
        EXPECT_EQ(reply->payload, c.answer) << c.request;
    }
}

TEST_F(MonitorSessionRequests, TerminalDataIsStoredAndFetched)
{
    GetLogFile().SetEnabledMask(LOG_THREADS);
    CTerminalMonitorThread& session = Session(7);
    const std::string bytes("a\0b", 3);
    Send(session, 35, 2, Counted("layout") + Counted(bytes));
    Send(session, 35, 2, Counted("empty") + Counted(""));
    // A count far beyond the bytes present stores nothing, as does a rejected answer.
    Send(session, 35, 2, Counted("huge") + std::string("\xff\xff\xff\xf0", 4) + std::string(10, 'z'));
    Send(session, 35, 10, Counted("rejected") + Counted("r"));
    struct Case
    {
        std::string name;
        int flags;
        std::string payload;
    };
    const std::vector<Case> cases = {
        {"layout", 6, Counted("layout") + Counted(bytes)},
        {"empty", 6, Counted("empty") + Counted("")},
        {"huge", 74, Counted("huge")},
        {"rejected", 74, Counted("rejected")},
        {"never", 74, Counted("never")},
    };
    for (const Case& c : cases)
    {
        const std::optional<MonitorReply> reply = Exchange(session, 35, 1, Counted(c.name));
        ASSERT_TRUE(reply) << c.name;
        EXPECT_EQ(reply->flags, c.flags) << c.name;
        EXPECT_EQ(reply->payload, c.payload) << c.name;
    }
    EXPECT_EQ(Value("Select count(*) from TerminalData"), "2");

    // Another terminal's data, and an unidentified session's, stay apart.
    CTerminalMonitorThread& unknown = Session(-1);
    Send(unknown, 35, 2, Counted("layout") + Counted("x"));
    const std::optional<MonitorReply> reply = Exchange(unknown, 35, 1, Counted("layout"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->flags, 74);
    EXPECT_EQ(Value("Select count(*) from TerminalData"), "2");
}

}  // namespace
