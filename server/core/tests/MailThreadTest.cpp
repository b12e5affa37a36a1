/*
 * Runs CMailThread against a real configuration database and a local aiosmtpd process, and checks
 * what is sent, deleted, kept and logged. A test queues rows in EmailMessages, starts the thread,
 * and waits for an SMTP event or an emptied queue. It then compares the server's events and
 * received mails with the rows left over. Log entries are caught by a writer set in SetUp and
 * guarded by a mutex, since the mail thread may log while the test reads.
 */
#include "AiosmtpdProcess.h"
#include "EventFixture.h"
#include "EventLog.h"
#include "MailThread.h"
#include "testing/TempSettings.h"
#include "testing/TestTime.h"

#include <gmock/gmock.h>

#include <algorithm>
#include <functional>
#include <mutex>

namespace {

using namespace std::chrono_literals;
using ::testing::Contains;
using ::testing::HasSubstr;
using ::testing::Not;

// Compares whole lines, so a longer line that merely contains the text is not counted.
size_t Count(const std::vector<std::string>& lines, const std::string& line)
{
    return static_cast<size_t>(std::count(lines.begin(), lines.end(), line));
}

// The configuration database, aiosmtpd (refusing one sender), the settings file pointing at it and
// the event log caught; the mail thread on that database.
class MailThread : public EventFixture
{
protected:
    void SetUp() override
    {
        EventFixture::SetUp();
        // A fatal failure here makes gtest skip the test body, so no test runs against a server
        // that did not come up.
        ASSERT_TRUE(smtp.Ready()) << smtp.Output();
        SetEventLogWriter([this](int, const std::string& text) {
            std::lock_guard lock(m_mutex);
            m_entries.push_back(text);
        });
        RunSql(config, "update BrevaneConfig set SMTPServer = '127.0.0.1', "
                       "SMTPReturnPath = 'Brevane <brevane@plant.example>', "
                       "EmailAddresses = 'ops@plant.example;Shift Lead <lead@plant.example>'");
    }
    void TearDown() override
    {
        // The mail thread object goes first, while the log writer and the base fixture's database
        // that it works with are still in place. The writer captures this fixture, so it must be
        // cleared before the fixture is destroyed.
        mail.reset();
        SetEventLogWriter({});
        EventFixture::TearDown();
    }

    // An empty recipient is stored as null, but an empty sender as an empty string. Mail "two"
    // uses both to get the configured return path and addresses.
    void Queue(const std::string& from, const std::string& to, const std::string& subject, const std::string& body)
    {
        RunSql(config, "insert into EmailMessages ([From], [To], Subject, Body) values ('" + from + "', " +
                           (to.empty() ? std::string("null") : "'" + to + "'") + ", '" + subject + "', '" + body +
                           "')");
    }
    std::vector<std::string> QueuedSubjects()
    {
        std::vector<std::string> subjects;
        for (const auto& row : Texts(config, "select Subject from EmailMessages order by id"))
            subjects.push_back(row.at(0));
        return subjects;
    }
    std::vector<std::string> Entries()
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    // Replaces any earlier mail thread object, so a test can start afresh after a stop. The
    // intervals are set before Start so that the first wait already uses them.
    void StartMail(int passMs = 10000)
    {
        mail = std::make_unique<CMailThread>(config);
        mail->SetIntervals(passMs, 1000);
        mail->Start();
    }

    // Must be declared before settings, whose text takes the port from it. The listed address is
    // refused both as a sender and as a recipient.
    CAiosmtpd smtp{folder.File("mail"), {"blocked@plant.example"}};
    CTempSettings settings{"SMTPPort=" + std::to_string(smtp.Port()) + "\nSMTPTimeout=10"};
    std::unique_ptr<CMailThread> mail;

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
};

TEST_F(MailThread, OnePassSendsTheQueueOnOneConnectionAndKeepsWhatWasRefused)
{
    Queue("a@plant.example", "x@plant.example", "one", "first");
    Queue("", "", "two", "second");
    Queue("blocked@plant.example", "x@plant.example", "refused", "third");
    Queue("a@plant.example", "x@plant.example", "hi\r\nBcc: evil@elsewhere.example", "fourth");
    Queue("c@plant.example", "y@plant.example", "five", "fifth");
    // The id is read before the start because the pass deletes this row, and the expected log
    // entry names it.
    const std::string unsafeId = Texts(config, "select id from EmailMessages where Subject like 'hi%'").at(0).at(0);
    StartMail();

    // QUIT marks the end of the pass's connection. The thread must also have ended before the
    // queue and the log are compared, or it could still be changing them.
    ASSERT_TRUE(WaitUntil([&] { return Count(smtp.Events(), "QUIT") == 1; })) << smtp.Output();
    mail->Stop();
    ASSERT_TRUE(WaitUntil([&] { return !mail->IsRunning(); }));
    const std::vector<std::string> events = smtp.Events();
    EXPECT_EQ(Count(events, "HELO"), 1u);
    // Of five mails, "one", "two" and "five" reach DATA. The blocked sender is refused at MAIL,
    // and the subject with a line break is never sent.
    EXPECT_EQ(Count(events, "DATA"), 3u);
    EXPECT_THAT(events, Contains("MAIL brevane@plant.example"));
    EXPECT_THAT(events, Contains("RCPT ops@plant.example"));
    EXPECT_THAT(events, Contains("RCPT lead@plant.example"));
    EXPECT_THAT(events, Contains("MAIL blocked@plant.example"));
    // The mail that can never be sent is gone; the refused sender's stays for the next pass.
    EXPECT_EQ(QueuedSubjects(), std::vector<std::string>{"refused"});

    const std::vector<std::string> received = smtp.Received();
    ASSERT_EQ(received.size(), 3u);
    // Index 1 is mail "two", the second one accepted. Its header keeps the display name of the
    // return path, while the MAIL command above has the bare address. The configured list is split
    // at the semicolon.
    EXPECT_THAT(received[1], HasSubstr("\r\nFrom: Brevane <brevane@plant.example>\r\n"
                                       "To: <ops@plant.example>,Shift Lead <lead@plant.example>\r\nSubject: two\r\n"));
    EXPECT_THAT(received[1], HasSubstr("\r\n\r\nsecond\r\n"));
    for (const std::string& mail : received) EXPECT_THAT(mail, Not(HasSubstr("evil")));

    EXPECT_THAT(Entries(), Contains("Failed to send e-mail to SMTP server. 550:SMTP server error"));
    EXPECT_THAT(Entries(), Contains("E-mail " + unsafeId + " not sent: its Subject holds a line break or NUL; it is deleted"));
}

TEST_F(MailThread, RefusedRecipientsAreLoggedAndAMailNobodyTookStaysQueuedUntried)
{
    Queue("a@plant.example", "blocked@plant.example", "nobody", "first");
    Queue("a@plant.example", "x@plant.example;blocked@plant.example", "some", "second");
    Queue("a@plant.example", "y@plant.example", "all", "third");
    const std::string nobodyId = Texts(config, "select id from EmailMessages where Subject = 'nobody'").at(0).at(0);
    const std::string someId = Texts(config, "select id from EmailMessages where Subject = 'some'").at(0).at(0);
    StartMail(1000);
    ASSERT_TRUE(WaitUntil([&] { return Count(smtp.Events(), "QUIT") == 1; })) << smtp.Output();
    // A second pass, which has a new mail to send.
    Queue("a@plant.example", "z@plant.example", "later", "fourth");
    ASSERT_TRUE(WaitUntil([&] { return Count(smtp.Events(), "QUIT") == 2; })) << smtp.Output();
    mail->Stop();
    ASSERT_TRUE(WaitUntil([&] { return !mail->IsRunning(); }));

    const std::vector<std::string> events = smtp.Events();
    // No data for the mail nobody took, and it was not tried again; the next mails went through.
    EXPECT_EQ(Count(events, "DATA"), 3u);
    // One attempt comes from "nobody" and one from "some", both in the first pass; a retry in the
    // second pass would make it 3. The three DATA commands belong to "some", "all" and "later".
    EXPECT_EQ(Count(events, "RCPT blocked@plant.example"), 2u);
    EXPECT_EQ(smtp.Received().size(), 3u);
    EXPECT_EQ(QueuedSubjects(), std::vector<std::string>{"nobody"});

    const std::vector<std::string> entries = Entries();
    const std::string refusal = ": the SMTP server refused the recipient blocked@plant.example: 550 recipient refused";
    EXPECT_EQ(Count(entries, "E-mail " + nobodyId + refusal), 1u);
    EXPECT_EQ(Count(entries, "E-mail " + someId + refusal), 1u);
    // The general error appears once over both passes, whereas the recipient's refusal is logged
    // for each of the two mails.
    EXPECT_EQ(Count(entries, "Failed to send e-mail to SMTP server. 550:SMTP server error"), 1u);
    EXPECT_EQ(Count(entries, "E-mail " + nobodyId + " was refused for every recipient; it stays queued and is not tried again"), 1u);
    EXPECT_THAT(entries, Not(Contains(HasSubstr("not ready for data"))));
}

TEST_F(MailThread, WithoutAMailServerTheQueueIsDropped)
{
    // Empty from the start: dropped while waiting for a server.
    RunSql(config, "update BrevaneConfig set SMTPServer = ''");
    Queue("a@plant.example", "x@plant.example", "one", "first");
    StartMail(1000);
    ASSERT_TRUE(WaitUntil([&] { return QueuedSubjects().empty(); }));
    mail->Stop();
    ASSERT_TRUE(WaitUntil([&] { return !mail->IsRunning(); }));

    // Cleared while delivering: dropped on the pass after the reload.
    RunSql(config, "update BrevaneConfig set SMTPServer = '127.0.0.1'");
    StartMail(1000);
    Queue("a@plant.example", "x@plant.example", "sent", "first");
    // The mail must be gone before the server is cleared, or it could be dropped instead of sent
    // and the count of received mails below would be 0.
    ASSERT_TRUE(WaitUntil([&] { return QueuedSubjects().empty(); }));
    RunSql(config, "update BrevaneConfig set SMTPServer = ''");
    mail->Reload();
    Queue("a@plant.example", "x@plant.example", "dropped", "second");
    ASSERT_TRUE(WaitUntil([&] { return QueuedSubjects().empty(); }));
    // Only "sent" reached the server; "one" and "dropped" were deleted unsent, and neither left a
    // failure entry.
    EXPECT_EQ(smtp.Received().size(), 1u);
    EXPECT_THAT(Entries(), Not(Contains(HasSubstr("Failed"))));
}

TEST_F(MailThread, OffTheMasterNothingIsSentOrDeletedUntilItBecomesMaster)
{
    sync->SetMaster(false);
    Queue("a@plant.example", "x@plant.example", "one", "first");
    StartMail();
    // That nothing happens cannot be waited for, so the test gives the thread a fixed time to do
    // wrong. The empty event list shows that it did not even greet the server.
    std::this_thread::sleep_for(2500ms);
    EXPECT_EQ(QueuedSubjects(), std::vector<std::string>{"one"});
    EXPECT_TRUE(smtp.Events().empty());
    sync->SetMaster(true);
    ASSERT_TRUE(WaitUntil([&] { return QueuedSubjects().empty(); }));
    EXPECT_EQ(smtp.Received().size(), 1u);
}

TEST_F(MailThread, AStopDuringTheWaitEndsTheThreadWithinASecond)
{
    // A pass wait far past the bound of the wait below: the thread ends only if the stop cuts it short.
    StartMail(static_cast<int>(2 * WaitBound(30s).count()));
    // Past its first (empty) pass, in the wait.
    std::this_thread::sleep_for(500ms);
    // Without this check, a thread that had ended by itself would let the wait below succeed
    // without the stop having done anything.
    ASSERT_TRUE(mail->IsRunning());
    mail->Stop();
    ASSERT_TRUE(WaitUntil([&] { return !mail->IsRunning(); }));
    EXPECT_FALSE(mail->Wait(0));
}

TEST_F(MailThread, AFailedFirstStartCountsAsEndedSoThatTheNextStartRunsIt)
{
    mail = std::make_unique<CMailThread>(config);
    int launches = 0;
    // The first launch fails with EAGAIN and a null handle; later ones start a real thread. The
    // launcher has to be in place before Start, so StartMail is not used here.
    mail->SetLauncher([&](std::function<int()> body, int* error) -> std::shared_ptr<CThreadHandle> {
        if (launches++ == 0) {
            *error = EAGAIN;
            return nullptr;
        }
        return CThreadHandle::Launch(std::move(body), error);
    });
    EXPECT_FALSE(mail->IsRunning());
    mail->Start();
    EXPECT_FALSE(mail->IsRunning());
    EXPECT_THAT(Entries(), Contains("Failed to create e-mail delivery thread\n"));
    mail->Start();
    EXPECT_TRUE(mail->IsRunning());
    mail->Start();
    // The failed start and the next one make 2 launches. The third Start finds the thread running
    // and launches nothing.
    EXPECT_EQ(launches, 2);
    Queue("a@plant.example", "x@plant.example", "one", "first");
    ASSERT_TRUE(WaitUntil([&] { return QueuedSubjects().empty(); }));
}

}  // namespace
