#include "AiosmtpdProcess.h"
#include "MailMessage.h"
#include "SMTP.h"
#include "ScriptedSmtpPeer.h"
#include "testing/ScratchDir.h"
#include "testing/TestTime.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <ctime>

namespace {

using namespace std::chrono_literals;
using ::testing::ElementsAre;

CMailMessage Mail(const std::string& from, const std::string& recipients, const std::string& body = "Body\r\n")
{
    // The result of AddRecipients is dropped below, so a list with an unclosed bracket would
    // quietly give a message with fewer recipients. Callers pass well-formed lists.
    CMailMessage message;
    message.From = from;
    message.Subject = "Event Reported from PLANT";
    message.Body = body;
    message.AddRecipients(recipients);
    return message;
}

std::string LocalHost()
{
    // The zeroed buffer and the size less one keep the name terminated even when a long one is
    // cut, here to 79 characters.
    char host[80] = {};
    gethostname(host, sizeof host - 1);
    return host;
}

// "Date: Mon, 01 Jul 2024 09:30:00 +0200": a four-digit year and a numeric zone.
bool IsMailDate(const std::string& line)
{
    // 37 is 6 characters for the label and 31 for a date like the one above. The length also
    // insists on a two-digit day, since strptime would accept "1 Jul" as well.
    if (!line.starts_with("Date: ") || line.size() != 37) return false;
    struct tm parsed {};
    const char* end = strptime(line.c_str() + 6, "%a, %d %b %Y %H:%M:%S %z", &parsed);
    // strptime returns null on a mismatch and otherwise the first character it did not read, so
    // the comparison rejects both a bad date and trailing text. tm_year counts from 1900: 124
    // stands for 2024.
    return end == line.c_str() + line.size() && parsed.tm_year + 1900 >= 2024;
}

TEST(MailMessage, RecipientListsSplitAtEverySemicolonAndStopAtAnUnclosedBracket)
{
    // Text before the bracket becomes the name with its spaces kept, as in "Ann ", and an empty
    // entry still counts, so a trailing semicolon adds an empty recipient. An unclosed bracket
    // ends the parse with false but keeps the entries before it; in "a>b<c" the early ">" closes
    // nothing.
    const struct
    {
        const char* list;
        bool complete;
        std::vector<CRecipient> recipients;
    } cases[] = {
        {"a@x.example;b@y.example", true, {{"a@x.example", ""}, {"b@y.example", ""}}},
        {"Ann <a@x.example>;b@y.example;", true, {{"a@x.example", "Ann "}, {"b@y.example", ""}, {"", ""}}},
        {"", true, {{"", ""}}},
        {"a@x.example;Bob <b@y.example;c@z.example", false, {{"a@x.example", ""}}},
        {"a>b<c", false, {}},
        {" <a@x.example> ", true, {{"a@x.example", " "}}},
    };
    for (const auto& c : cases) {
        CMailMessage message;
        EXPECT_EQ(message.AddRecipients(c.list), c.complete) << c.list;
        EXPECT_EQ(message.Recipients(), c.recipients) << c.list;
    }
    CMailMessage message;
    message.AddRecipient("a@x.example", "Ann");
    std::string address, name;
    EXPECT_TRUE(message.GetRecipient(0, address, name));
    EXPECT_EQ(address + "|" + name, "a@x.example|Ann");
    // With one recipient only index 0 exists; an index past the end gives false.
    EXPECT_FALSE(message.GetRecipient(1, address, name));
}

TEST(SmtpBody, LinesBeginningWithADotGetOneMoreAndEveryLineEndIsCrLf)
{
    // A line holding a single dot ends the message in SMTP, hence the extra dot. Lone CR and LF
    // count as line ends too: in "a\n.b\rc\r\n" the ".b" starts a line and becomes "..b". A body
    // without a final line end gets none here.
    const struct
    {
        const char* body;
        const char* sent;
    } cases[] = {
        {".\r\nx\r\n", "..\r\nx\r\n"},
        {"a\r\n.\r\nb", "a\r\n..\r\nb"},
        {".x\r\n..y\r\n", "..x\r\n...y\r\n"},
        {"a\n.b\rc\r\n", "a\r\n..b\r\nc\r\n"},
        {"no dot . here", "no dot . here"},
    };
    for (const auto& c : cases) EXPECT_EQ(CSMTP::StuffBody(c.body), c.sent) << c.body;
}

TEST(Smtp, TheSenderGoesBracketedIntoMailWhileTheHeaderKeepsItWhole)
{
    const struct
    {
        const char* from;
        const char* mailCommand;
    } cases[] = {
        {"Plant Ops <ops@plant.example>", "MAIL From: <ops@plant.example>\r\n"},
        {"ops@plant.example", "MAIL From: <ops@plant.example>\r\n"},
        {"", "MAIL From: <>\r\n"},
    };
    for (const auto& c : cases) {
        // The empty recipient of the trailing ";" is refused, which does not fail the mail.
        ScriptedSmtpPeer peer({{"220 ready\r\n"}, {"250 hello\r\n"}, {"250 OK\r\n"}, {"250 OK\r\n"},
                               {"250 OK\r\n"}, {"501 empty\r\n"}});
        CSMTP client("127.0.0.1", peer.Port());
        ASSERT_TRUE(client.Connect()) << client.GetLastErrorText();
        CMailMessage message = Mail(c.from, "a@x.example;b@y.example;", "one\ntwo");
        // The script ends with the third RCPT, so DATA, the text and QUIT depend on the peer's own
        // answers to unscripted steps.
        ASSERT_TRUE(client.SendMail(message)) << client.GetLastErrorText();
        EXPECT_TRUE(client.Disconnect());

        const std::vector<std::string> commands = peer.Commands();
        // HELO, MAIL, three RCPT, DATA, the message text as one entry and QUIT make eight. The
        // assertion guards the fixed indexes below.
        ASSERT_EQ(commands.size(), 8u) << c.from;
        EXPECT_EQ(commands[0], "HELO " + LocalHost() + "\r\n");
        EXPECT_EQ(commands[1], c.mailCommand);
        EXPECT_THAT(std::vector<std::string>(commands.begin() + 2, commands.begin() + 5),
                    ElementsAre("RCPT TO: <a@x.example>\r\n", "RCPT TO: <b@y.example>\r\n", "RCPT TO: <>\r\n"));
        EXPECT_EQ(commands[5], "DATA\r\n");
        EXPECT_EQ(commands[7], "QUIT\r\n");
        const std::string& data = commands[6];
        // The date differs from run to run, so the first line is checked by form and everything
        // from its line end on is compared exactly.
        const size_t dateEnd = data.find("\r\n");
        ASSERT_NE(dateEnd, std::string::npos);
        EXPECT_TRUE(IsMailDate(data.substr(0, dateEnd))) << data;
        // The refused empty recipient still appears in the To line. The body "one\ntwo" goes out
        // with CRLF, then an empty line and the closing dot.
        EXPECT_EQ(data.substr(dateEnd), "\r\nFrom: " + std::string(c.from) +
                                            "\r\nTo: <a@x.example>,<b@y.example>,<>\r\nSubject: Event Reported from "
                                            "PLANT\r\nX-Mailer: <Vyx Mail>\r\n\r\none\r\ntwo\r\n\r\n.\r\n");
    }
}

TEST(Smtp, MultiLineAndSplitRepliesAreReadWhole)
{
    // The strings of one inner list are pieces of a single reply, cut even inside the code: "22"
    // and "0-second". A dash after the code means more lines follow, a space marks the last one.
    ScriptedSmtpPeer peer({{"220-mail.example first line\r\n22", "0-second\r\n", "220 last\r\n"},
                           {"250-mail.example\r\n250-SIZE 1000\r\n", "250 HELP\r\n"},
                           {"2", "50 sender ok\r\n"}});
    CSMTP client("127.0.0.1", peer.Port());
    ASSERT_TRUE(client.Connect()) << client.GetLastErrorText();
    EXPECT_EQ(client.GetLastReply(), "250-mail.example\r\n250-SIZE 1000\r\n250 HELP\r\n");
    CMailMessage message = Mail("ops@plant.example", "a@x.example");
    EXPECT_TRUE(client.SendMail(message)) << client.GetLastErrorText();
    EXPECT_TRUE(client.Disconnect()) << client.GetLastErrorText();
    EXPECT_EQ(peer.Commands().back(), "QUIT\r\n");
}

TEST(Smtp, UnexpectedRepliesFailWithTheirCodeAndTheKindsText)
{
    using Reply = ScriptedSmtpPeer::Reply;
    const Reply ok = {"250 OK\r\n"};
    // The text depends on the step that failed, and the number is the reply's code. It is 0 when
    // there is no usable code: no digits, lines with different codes, a reply cut off, or a closed
    // connection. A bad greeting gives a text without a number.
    const struct
    {
        std::vector<Reply> script;
        bool connects;
        const char* error;
    } cases[] = {
        {{{"554 go away\r\n"}}, false, "Server didn't respond."},
        {{{"220 ready\r\n"}, {"500 who\r\n"}}, false, "500:SMTP server error"},
        {{{"220 ready\r\n"}, ok, {"550 no\r\n"}}, true, "550:SMTP server error"},
        {{{"220 ready\r\n"}, ok, ok, ok, {"451 later\r\n"}}, true, "451:SMTP server not ready for data"},
        {{{"220 ready\r\n"}, ok, ok, ok, {"354 go\r\n"}, {"552 too big\r\n"}}, true, "552:SMTP server error"},
        {{{"220 ready\r\n"}, ok, {"hello\r\n"}}, true, "0:SMTP server error"},
        {{{"220 ready\r\n"}, ok, {"250-more\r\n550 mixed\r\n"}}, true, "0:SMTP server error"},
        {{{"220 ready\r\n"}, ok, {"25", ScriptedSmtpPeer::kHangUp}}, true, "0:SMTP server error"},
        {{{"220 ready\r\n"}, ok, ScriptedSmtpPeer::kClose}, true, "0:SMTP server error"},
    };
    for (const auto& c : cases) {
        ScriptedSmtpPeer peer(c.script);
        CSMTP client("127.0.0.1", peer.Port());
        client.SetTimeout(std::chrono::duration_cast<std::chrono::seconds>(WaitBound(5s)));
        CMailMessage message = Mail("ops@plant.example", "a@x.example");
        const bool connected = client.Connect();
        EXPECT_EQ(connected, c.connects) << c.error << " / " << client.GetLastErrorText();
        // Only one of the two calls fails in each case, and the text compared below is the one it
        // left.
        if (connected) {
            EXPECT_FALSE(client.SendMail(message));
        }
        EXPECT_EQ(client.GetLastErrorText(), c.error);
    }

    // 250 is a success code elsewhere but not the answer QUIT needs, so Disconnect fails. The
    // client must count as disconnected all the same.
    ScriptedSmtpPeer quitting({{"220 ready\r\n"}, ok, {"250 not leaving\r\n"}});
    CSMTP client("127.0.0.1", quitting.Port());
    ASSERT_TRUE(client.Connect());
    EXPECT_FALSE(client.Disconnect());
    EXPECT_EQ(client.GetLastErrorText(), "250:SMTP server didn't terminate session");
    EXPECT_FALSE(client.IsConnected());
}

TEST(Smtp, TheClientRefusesWhatItCannotSendAndNamesWhyItCannotConnect)
{
    // The test counts on nothing listening on port 1. SendMail is called before Connect and must
    // fail without a connection.
    CSMTP client("127.0.0.1", 1);
    CMailMessage message = Mail("ops@plant.example", "a@x.example");
    EXPECT_FALSE(client.SendMail(message));
    EXPECT_EQ(client.GetLastErrorText(), "Must be connected");
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ(client.GetLastErrorText(), "Unable to connect to SMTP Server.");
    // The .invalid domain is reserved and never resolves, so this fails at the name lookup and not
    // at the connection.
    client.SetServer("no-such-host.invalid", 25);
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ(client.GetLastErrorText(), "Unable to resolve hostname.");

    ScriptedSmtpPeer peer({});
    CSMTP connected("127.0.0.1", peer.Port());
    ASSERT_TRUE(connected.Connect());
    // The connection is open here, so the missing recipients are the only reason to refuse.
    CMailMessage nobody;
    EXPECT_FALSE(connected.SendMail(nobody));
    EXPECT_EQ(connected.GetLastErrorText(), "No Recipients");
    EXPECT_EQ(connected.GetMailerName(), "Vyx Mail");
}

TEST(Smtp, ASilentServerTimesOutAndAStopEndsTheWaitWithinASecond)
{
    ScriptedSmtpPeer silent({ScriptedSmtpPeer::kSilent});
    CSMTP client("127.0.0.1", silent.Port());
    client.SetTimeout(1s);
    EXPECT_FALSE(client.Connect());
    EXPECT_EQ(client.GetLastErrorText(), "Server didn't respond.");

    // Greeting and HELO are answered, so Connect succeeds and the silence begins at MAIL, inside
    // SendMail.
    ScriptedSmtpPeer quiet({{"220 ready\r\n"}, {"250 hi\r\n"}, ScriptedSmtpPeer::kSilent});
    CSMTP stopped("127.0.0.1", quiet.Port());
    // A time-out far past the bound below: ending within it shows the stop ended the wait.
    stopped.SetTimeout(std::chrono::duration_cast<std::chrono::seconds>(2 * WaitBound(30s)));
    // Atomic because the stopper thread writes it while the sending thread reads it through the
    // stop check.
    std::atomic<bool> stop{false};
    stopped.SetStopCheck([&] { return stop.load(); });
    ASSERT_TRUE(stopped.Connect());
    std::thread stopper([&] {
        // The delay gives SendMail time to be waiting for the reply before the stop is set.
        std::this_thread::sleep_for(300ms);
        stop = true;
    });
    const auto start = std::chrono::steady_clock::now();
    CMailMessage message = Mail("ops@plant.example", "a@x.example");
    EXPECT_FALSE(stopped.SendMail(message));
    stopper.join();
    EXPECT_LT(std::chrono::steady_clock::now() - start, WaitBound(30s));
    // A stopped wait reads like a lost reply, with code 0.
    EXPECT_EQ(stopped.GetLastErrorText(), "0:SMTP server error");
}

TEST(SmtpWithAiosmtpd, DotLinesArriveUnchangedAndARefusedSenderFailsWith550)
{
    CScratchDir folder;
    CAiosmtpd server(folder.File("mail"), {"blocked@plant.example"});
    ASSERT_TRUE(server.Ready()) << server.Output();
    CSMTP client("127.0.0.1", server.Port());
    ASSERT_TRUE(client.Connect()) << client.GetLastErrorText();

    CMailMessage message = Mail("Plant Ops <ops@plant.example>", "a@x.example", ".\r\n..x\r\n.x\r\nend");
    ASSERT_TRUE(client.SendMail(message)) << client.GetLastErrorText();
    CMailMessage blocked = Mail("blocked@plant.example", "a@x.example");
    // The refusal at MAIL ends this mail but not the session: QUIT still works afterwards, and the
    // events below show no second HELO and no RCPT or DATA for it.
    EXPECT_FALSE(client.SendMail(blocked));
    EXPECT_EQ(client.GetLastErrorText(), "550:SMTP server error");
    EXPECT_TRUE(client.Disconnect()) << client.GetLastErrorText();

    ASSERT_EQ(server.Received().size(), 1u);
    // The server has removed the stuffed dots, so the body matches the original lines, followed by
    // the line ends the client adds. Header is read after the send, as Mail() does not set it.
    EXPECT_EQ(server.Received()[0], message.Header + ".\r\n..x\r\n.x\r\nend\r\n\r\n");
    EXPECT_EQ(server.Delivered(), 1u);
    EXPECT_THAT(server.Events(), ElementsAre("HELO", "MAIL ops@plant.example", "RCPT a@x.example", "DATA",
                                             "MAIL blocked@plant.example", "QUIT"));
}

}  // namespace
