/*
 * Checks what raising an event does: which actions its settings column asks for, in which order
 * mail and messages go out, and what they say. Configure writes a column and reloads the manager's
 * settings cache, RaiseEvent acts on that cache, and the tests compare the EmailMessages rows with
 * the commands RecordingMonitors caught. The event clock and the host name are fixed, so the texts
 * can be compared literally.
 */
#include "EventActions.h"
#include "EventFixture.h"
#include "ServerHostName.h"

#include <ctime>

namespace {

struct SentCommand
{
    std::string clientName;
    int code;
    std::string text;
    // Mail rows queued when the command was sent.
    int64_t queuedMails;
    bool operator==(const SentCommand&) const = default;
};

// Records the commands and how much mail was queued at the time.
class RecordingMonitors final : public CTermServMonitorsStandIn
{
public:
    explicit RecordingMonitors(CDBThread& config) : m_config(config) {}
    bool SendCommandToAll(const std::string& clientName, int code, const std::string& text) override
    {
        // The count is taken while the command is being sent; afterwards the table could no longer
        // tell whether the mail came before the message.
        sent.push_back({clientName, code, text,
                        std::stoll(Texts(m_config, "select count(*) from EmailMessages").at(0).at(0))});
        return true;
    }
    std::vector<SentCommand> sent;

private:
    CDBThread& m_config;
};

// 2024-07-01 09:30:00 local time.
time_t EventTime()
{
    struct tm local {};
    // Years count from 1900 and months from 0, so 124 and 6 mean July 2024.
    local.tm_year = 124;
    local.tm_mon = 6;
    local.tm_mday = 1;
    local.tm_hour = 9;
    local.tm_min = 30;
    // A negative value lets mktime find out whether daylight saving applies, so the hour stays 9
    // in the local zone.
    local.tm_isdst = -1;
    return mktime(&local);
}

class EventActions : public EventFixture
{
protected:
    void SetUp() override
    {
        // The base starts the database threads and adds the row that Configure updates, so it has
        // to run first.
        EventFixture::SetUp();
        auto recording = std::make_unique<RecordingMonitors>(config);
        // The plain pointer is taken before ownership moves to the manager; the tests read the
        // sent commands through it.
        monitors = recording.get();
        manager.Parts().monitors = std::move(recording);
        manager.SetEventClock([] { return EventTime(); });
        SetServerHostName("BREVANE-TEST");
        // Terminal 7 has an empty name for the test that skips it. The "x" in the list below names
        // no terminal and is expected as "UnknownTerminal".
        RunSql(config, "insert into Terminals (TerminalId, Attribute, Value) values (5, 'Name', 'Press-5'), "
                    "(6, 'Name', 'Press-6'), (7, 'Name', '')");
        Configure("MessageTerminals", "5;6;x");
    }
    void TearDown() override
    {
        // The host name is not part of the fixture, so it is cleared here to keep it from reaching
        // the next test.
        SetServerHostName("");
        EventFixture::TearDown();
    }
    std::vector<std::vector<std::string>> Mails()
    {
        // Texts reads NULL as "", so a recipient that was not set is given a visible mark here.
        return Texts(config, "select [From], ifnull([To], '<null>'), Subject, Body from EmailMessages order by id");
    }

    // Owned by the manager; valid as long as the manager keeps these monitors.
    RecordingMonitors* monitors = nullptr;
};

TEST_F(EventActions, TheActionWordsOfTheEventColumnQueueTheMailBeforeTheMessages)
{
    const std::string body = "Terminal 'Press-5' created at 07/01/24 09:30:00";
    const std::vector<SentCommand> messagesAfterMail = {{"Press-5", 2, body, 1}, {"Press-6", 2, body, 1},
                                                         {"UnknownTerminal", 2, body, 1}};
    const std::vector<SentCommand> messagesAlone = {{"Press-5", 2, body, 0}, {"Press-6", 2, body, 0},
                                                     {"UnknownTerminal", 2, body, 0}};
    // The action words must match exactly: lower case or a space beside a word makes it no action.
    // With both words the mail is queued first whichever is written first, so "MESSAGE;EMAIL" also
    // expects a count of 1 with each message.
    const struct
    {
        const char* actions;
        bool mail;
        std::vector<SentCommand> messages;
    } cases[] = {
        {"EMAIL", true, {}},
        {"MESSAGE", false, messagesAlone},
        {"EMAIL;MESSAGE", true, messagesAfterMail},
        {"MESSAGE;EMAIL", true, messagesAfterMail},
        {"email;message", false, {}},
        {" EMAIL; MESSAGE", false, {}},
        {"EMAIL ;MESSAGE ", false, {}},
        {"", false, {}},
    };
    for (const auto& c : cases) {
        // Mail and commands of the case before are removed, as the expected mail counts start from
        // 0.
        RunSql(config, "delete from EmailMessages");
        monitors->sent.clear();
        Configure("TerminalConfigEvent", c.actions);
        // The event name is in capitals while the column was configured as "TerminalConfigEvent":
        // the case of the name does not matter.
        manager.RaiseEvent(config, "TERMINALCONFIGEVENT", "Terminal 'Press-5' created");
        std::vector<std::vector<std::string>> mails;
        if (c.mail) mails.push_back({"", "<null>", "Event Reported from BREVANE-TEST", body});
        EXPECT_EQ(Mails(), mails) << c.actions;
        EXPECT_EQ(monitors->sent, c.messages) << c.actions;
    }
}

TEST_F(EventActions, NothingHappensWithoutSettingsOrOffTheMaster)
{
    Configure("BrevaneStartStopEvent", "EMAIL;MESSAGE");
    // The actions are configured in both halves: first the server is not the master, then it is
    // the master but its settings cache is empty.
    sync->SetMaster(false);
    manager.RaiseEvent(config, "BrevaneStartStopEvent", "Brevane service started");
    sync->SetMaster(true);
    manager.Lock();
    manager.SettingsCache = CDataTable();
    manager.Unlock();
    manager.RaiseEvent(config, "BrevaneStartStopEvent", "Brevane service started");
    EXPECT_TRUE(Mails().empty());
    EXPECT_TRUE(monitors->sent.empty());
}

TEST_F(EventActions, TheMailNamesThisHostEvenBeforeTheListenerRecordsIt)
{
    // With no name recorded, the subject is expected to fall back to this machine's own name in
    // capitals.
    SetServerHostName("");
    Configure("InstallFirmwareEvent", "EMAIL");
    manager.RaiseEvent(config, "INSTALLFIRMWAREEVENT", "New firmware installed");
    const auto mails = Mails();
    ASSERT_EQ(mails.size(), 1u);
    EXPECT_EQ(mails[0][2], "Event Reported from " + LocalHostNameUpper());
    EXPECT_EQ(mails[0][3], "New firmware installed at 07/01/24 09:30:00");
}

TEST_F(EventActions, MessagesSkipTerminalsWithAnEmptyNameAndAnEmptyListSendsNone)
{
    Configure("TerminalConnectionEvent", "MESSAGE");
    // Terminal 7 exists but its name is empty, and the second list names no terminal at all;
    // neither may produce a command.
    for (const char* list : {"7", ""}) {
        Configure("MessageTerminals", list);
        manager.RaiseEvent(config, "TerminalConnectionEvent", "Terminal Press-7 monitor connection lost");
    }
    EXPECT_TRUE(monitors->sent.empty());
}

TEST(EventTimeText, IsMonthDayTwoDigitYearAndTheTwentyFourHourClock)
{
    EXPECT_EQ(EventTimeText(EventTime()), "07/01/24 09:30:00");
    EXPECT_EQ(EventTimeText(EventTime() + 12 * 3600 + 5), "07/01/24 21:30:05");
}

}  // namespace
