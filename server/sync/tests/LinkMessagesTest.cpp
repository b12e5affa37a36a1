#include "LinkFixture.h"
#include "SqlQuery.h"

#include <sqlite3.h>
#include <sys/socket.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>

namespace {

using syncpeer::Bytes;
using syncpeer::CPeerPayload;
using syncpeer::CPeerReader;

constexpr uint16_t kRequest = 0x0001;
constexpr uint16_t kResponse = 0x0002;
constexpr uint16_t kRejected = 0x0008;
constexpr uint16_t kWants = 0x0020;
constexpr uint64_t kAll = 0x7FFFFFFFFFFFFFFF;

std::string QueryStream(const std::string& sql)
{
    CSqlQuery query;
    query.SetSql(sql);
    std::string bytes;
    EXPECT_EQ(query.ToBytes(bytes), 0);
    return bytes;
}

CPeerPayload Statement(uint32_t index, const std::string& sql, uint64_t rights = kAll, const std::string& user = "admin")
{
    return CPeerPayload().U32(index).U64(rights).Text(user).U32(10).Block(QueryStream(sql));
}

CDataTable ResultTable(const syncpeer::PeerFrame& frame, uint32_t& index)
{
    CPeerReader reader(frame.payload);
    index = reader.U32();
    const Bytes stream = reader.Block();
    CDataTable table;
    EXPECT_EQ(table.FromBuffer(std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size())), 0);
    return table;
}

class LinkMessages : public LinkFixture
{
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        StartIncoming();
        ElectLinkAsMaster();
    }
    // The return code and error text that follow the result of the answer to a request; nothing
    // when no answer came or it carries none.
    std::optional<SyncOutcome> AskOutcome(uint16_t code, const CPeerPayload& payload)
    {
        const auto answer = Ask(code, kRequest | kWants, payload);
        if (!answer) return std::nullopt;
        CPeerReader reader(answer->payload);
        reader.U32();
        reader.Block();
        if (reader.Left() < 4) return std::nullopt;
        SyncOutcome outcome;
        outcome.resultCode = static_cast<int32_t>(reader.U32());
        outcome.errorText = reader.Text();
        return outcome;
    }
};

TEST_F(LinkMessages, LinkControlMessagesAnswerAsTheProtocolSays)
{
    // A version request is answered with 4; a short version answer changes nothing.
    auto version = Ask(2, kRequest, CPeerPayload());
    ASSERT_TRUE(version);
    EXPECT_EQ(CPeerReader(version->payload).U32(), 4u);
    ASSERT_TRUE(peer.Send(2, kResponse, CPeerPayload().Raw({0, 0})));
    ASSERT_TRUE(peer.Send(2, kResponse, CPeerPayload().U32(3)));
    ASSERT_TRUE(WaitUntil([this] { return link->GetPeerProtocolVersion() == 3; }));

    // Unknown codes get flags 26 and nothing else.
    for (uint16_t code : {uint16_t(0), uint16_t(5000)})
    {
        auto answer = Ask(code, kRequest, CPeerPayload().U32(77));
        ASSERT_TRUE(answer) << code;
        EXPECT_EQ(answer->flags, 26);
        EXPECT_TRUE(answer->payload.empty());
    }

    // The console count: the peer asks for ours; a rejected answer to ours changes nothing.
    auto count = Ask(19, kRequest, CPeerPayload());
    ASSERT_TRUE(count);
    EXPECT_EQ(CPeerReader(count->payload).U32(), 3u);
    ASSERT_TRUE(peer.Send(19, kResponse | kRejected, CPeerPayload().U32(99)));
    ASSERT_TRUE(peer.Send(19, kResponse, CPeerPayload().U32(42)));
    ASSERT_TRUE(WaitUntil([this] { return link->GetPeerConsoleCount() == 42; }));

    // Notices of the master reach the server core.
    std::string changes;
    {
        CDataTable rows;
        rows.AddColumn("TableName", 1);
        rows.AddRows(2);
        ASSERT_EQ(rows.ToBuffer(changes), 0);
    }
    ASSERT_TRUE(peer.Send(13, kRequest, CPeerPayload().U32(1).U32(1).Block(changes)));
    ASSERT_TRUE(peer.Send(17, kRequest, CPeerPayload().U32(2).Text("ts1 ").Text("TerminalServerSessions").U32(9).U32(1)));
    ASSERT_TRUE(peer.Send(18, kRequest, CPeerPayload().U32(3)));
    ASSERT_TRUE(WaitUntil([this] { return core.Calls().size() >= 4; }));
    EXPECT_EQ(core.Calls(), (std::vector<std::string>{"refresh consoles", "changes 1 rows 2",
                                                       "collect ts1 TerminalServerSessions on", "configuration replaced"}));
}

TEST_F(LinkMessages, StatementsRunAsTheCarriedUserWithTheCarriedRights)
{
    // 5 with a wanted result: the index and the table come back.
    auto answer = Ask(5, kRequest | kWants, Statement(41, "Select 1 as One, 'x' as Two"));
    ASSERT_TRUE(answer);
    uint32_t index = 0;
    CDataTable table = ResultTable(*answer, index);
    EXPECT_EQ(index, 41u);
    ASSERT_EQ(table.GetRowCount(), 1);
    EXPECT_EQ(table.GetString(0, "Two"), "x");

    // 6: one transaction; a failing second statement leaves nothing behind.
    auto failed = Ask(6, kRequest | kWants,
                      CPeerPayload().U32(42).U64(kAll).Text("admin").TextList({"Insert into CorvisklineServers (Name) values ('one')", "Insert into Nowhere values (1)"}).Block(""));
    ASSERT_TRUE(failed);
    EXPECT_EQ(Value("Select count(*) from CorvisklineServers"), "1");

    // 9, 10 and 12 reach the history database.
    ASSERT_TRUE(Ask(9, kRequest | kWants, Statement(43, "Insert into HistoricalData (Parameter) values ('nine')")));
    ASSERT_TRUE(Ask(10, kRequest | kWants,
                    CPeerPayload().U32(44).U64(kAll).Text("admin").TextList({"Insert into HistoricalData (Parameter) values ('ten')"}).Block("")));
    auto twelve = Ask(12, kRequest | kWants,
                      CPeerPayload().U32(45).U64(kAll).Text("admin").U32(1).TextList({"Insert into HistoricalData (Parameter) values ('twelve')"}));
    ASSERT_TRUE(twelve);
    EXPECT_EQ(CPeerReader(twelve->payload).U32(), 45u);
    EXPECT_EQ(Value("Select group_concat(Parameter) from (Select Parameter from HistoricalData order by rowid)", &history),
              "nine,ten,twelve");

    // 20 under a mask without the right to change terminals cannot insert one.
    auto tcl = Ask(20, kRequest | kWants,
                   CPeerPayload().U32(46).U64(0x1).Text("viewer").Text(
                       "SqlQuery {INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (1, 'Name', 'T1')}"));
    ASSERT_TRUE(tcl);
    EXPECT_EQ(Value("Select count(*) from Terminals"), "0");
}

// After its result an answer carries the return code and error text of what ran, so a slave's
// caller learns of a failure on the master.
TEST_F(LinkMessages, AnswersCarryTheReturnCodeAndErrorTextOfWhatRan)
{
    Exec("Insert into Users (UserId, Attribute, Value) values (1, 'Shift', 'early')");
    const std::string duplicate = "Insert into Users (UserId, Attribute, Value) values (1, 'Shift', 'late')";
    struct Case
    {
        const char* name;
        uint16_t code;
        CPeerPayload payload;
        int32_t resultCode;
        const char* errorPart;
    };
    const Case cases[] = {
        {"statement", 5, Statement(51, "Update Users set Value = 'x' where UserId = 1"), 0, ""},
        {"duplicate key", 5, Statement(52, duplicate), SQLITE_CONSTRAINT, "UNIQUE constraint failed"},
        {"syntax error", 5, Statement(53, "Updte Users set Value = 1"), SQLITE_ERROR, "syntax error"},
        {"statement list", 6, CPeerPayload().U32(54).U64(kAll).Text("admin").TextList({duplicate}).Block(""), SQLITE_CONSTRAINT, ""},
        {"multiple", 11, CPeerPayload().U32(55).U64(kAll).Text("admin").U32(1).TextList({"Select * from Nowhere"}), SQLITE_ERROR, ""},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto outcome = AskOutcome(c.code, c.payload);
        ASSERT_TRUE(outcome) << "the outcome follows the result";
        EXPECT_EQ(outcome->resultCode, c.resultCode);
        EXPECT_NE(outcome->errorText.find(c.errorPart), std::string::npos);
    }
    EXPECT_EQ(Value("Select Value from Users where UserId = 1"), "x");
}

// A server that became a slave elsewhere refuses what a peer that still takes it for its master
// asks: made here, a write would be acknowledged and then go with this server's next copy. What
// its own master asks it still runs.
TEST_F(LinkMessages, AServerThatIsMasterNoMoreRefusesItsFormerSlavesWrites)
{
    manager.master = false;
    const std::string insert = "Insert into Users (UserId, Attribute, Value) values (9, 'Late', 'x')";
    struct Case
    {
        const char* name;
        uint16_t code;
        CPeerPayload payload;
    };
    const Case cases[] = {
        {"statement", 5, Statement(61, insert)},
        {"statement list", 6, CPeerPayload().U32(62).U64(kAll).Text("admin").TextList({insert}).Block("")},
        {"multiple", 11, CPeerPayload().U32(63).U64(kAll).Text("admin").U32(0).TextList({insert})},
        {"Tcl", 20, CPeerPayload().U32(64).U64(kAll).Text("admin").Text("SqlQuery {" + insert + "}")},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        const auto outcome = AskOutcome(c.code, c.payload);
        ASSERT_TRUE(outcome);
        EXPECT_EQ(outcome->resultCode, SQLITE_ERROR);
        EXPECT_EQ(outcome->errorText, kNotSynchronisedText);
        EXPECT_EQ(Value("Select count(*) from Users where Attribute = 'Late'"), "0");
    }

    manager.masterLink = true;
    ASSERT_TRUE(Ask(5, kRequest | kWants, Statement(65, insert)));
    EXPECT_EQ(Value("Select count(*) from Users where Attribute = 'Late'"), "1");
}

TEST_F(LinkMessages, AReceivedStatementIsLoggedWithItsLiteralsMasked)
{
    ASSERT_TRUE(Ask(5, kRequest | kWants, Statement(7, "Update CorvisklineServers set Password='hunter2' where id=-1")));
    EXPECT_TRUE(Logged("set Password='***' where id=-1")) << LogText();
    EXPECT_FALSE(Logged("hunter2"));
}

TEST_F(LinkMessages, FileRequestsStayInsideTheInstallFolder)
{
    std::ofstream(folder.File("install/termcap.db")) << "capabilities";
    std::ofstream(folder.File("CKHistory.db.keep")) << "outside";
    // Database copies and the old configuration file are no files a partner asks for.
    std::ofstream(folder.File("install/Backup_1.db")) << std::string("SQLite format 3\0", 16) << "pages";
    std::ofstream(folder.File("install/copy.bin")) << std::string("Corviskline 3.X\0", 16) << "pages";
    std::ofstream(folder.File("install/Corviskline.cfg")) << "settings";
    for (const char* name : {"missing.bin", "../../etc/passwd", "CKHistory.db", "brevane.conf", "../CKHistory.db.keep",
                             "Backup_1.db", "copy.bin", "Corviskline.cfg"})
    {
        auto answer = Ask(8, kRequest, CPeerPayload().U32(5).Text(name));
        ASSERT_TRUE(answer) << name;
        EXPECT_EQ(answer->flags, kResponse | kRejected) << name;
        EXPECT_EQ(answer->payload, CPeerPayload().U32(5).Get()) << name;
    }
    auto served = Ask(8, kRequest, CPeerPayload().U32(6).Text("termcap.db"));
    ASSERT_TRUE(served);
    EXPECT_EQ(served->flags, kResponse);
    CPeerReader reader(served->payload);
    EXPECT_EQ(reader.U32(), 6u);
    const Bytes content = reader.Block();
    EXPECT_EQ(std::string(content.begin(), content.end()), "capabilities");

    // Sending and deleting with ".." touch nothing outside.
    auto sent = Ask(7, kRequest | kWants, CPeerPayload().U32(7).Text("..\\..\\evil.txt").Text("").Block("x"));
    ASSERT_TRUE(sent);
    EXPECT_FALSE(std::filesystem::exists(folder.File("evil.txt")));
    auto deleted = Ask(21, kRequest | kWants, CPeerPayload().U32(8).Text("admin").TextList({"../CKHistory.db.keep"}));
    ASSERT_TRUE(deleted);
    EXPECT_TRUE(std::filesystem::exists(folder.File("CKHistory.db.keep")));
    // A proper file arrives; without installers it is not installed and not kept.
    auto staged = Ask(7, kRequest | kWants, CPeerPayload().U32(9).Text("Reports\\new.html").Text("").Block("<html/>"));
    ASSERT_TRUE(staged);
    CPeerReader stagedReader(staged->payload);
    EXPECT_EQ(stagedReader.U32(), 9u);
    EXPECT_EQ(stagedReader.Text(), "file installation not available");
    EXPECT_FALSE(std::filesystem::exists(folder.File("install/tmp/new.html")));
}

TEST_F(LinkMessages, TheConfigurationDatabaseIsServedAsAConsistentCopy)
{
    Exec("Create table if not exists Load (n integer)");
    std::atomic<bool> done{false};
    std::thread writer([&] {
        for (int i = 0; !done; ++i) Exec("Insert into Load values (" + std::to_string(i) + ")");
    });
    auto answer = Ask(8, kRequest, CPeerPayload().U32(3).Text("Corviskline.db"));
    done = true;
    writer.join();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->flags, kResponse);
    CPeerReader reader(answer->payload);
    reader.U32();
    const Bytes content = reader.Block();
    const std::string copy = folder.File("copy.db");
    std::ofstream(copy, std::ios::binary).write(reinterpret_cast<const char*>(content.data()), static_cast<std::streamsize>(content.size()));
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open_v2(copy.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* check = nullptr;
    ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
    EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
    sqlite3_finalize(check);
    sqlite3_close(db);
    EXPECT_TRUE(std::filesystem::is_empty(folder.File("install/tmp"))) << "the copy does not stay behind";
}

TEST_F(LinkMessages, TheEncryptionOfferSetsTheReceiveKeyOnlyForKnownSizes)
{
    ASSERT_TRUE(peer.Send(22, kRequest, CPeerPayload().U32(1).U32(64)));
    peer.SetSendKey("qzrbtamhewpydfsx");
    // Without a key the link cannot read an enciphered message: the session ends.
    ASSERT_TRUE(peer.Send(2, kRequest | 0x8000, CPeerPayload(), true));
    EXPECT_TRUE(peer.WaitClosed(WaitBoundMs(5000)));
    EXPECT_TRUE(LinkEnded());
}

TEST_F(LinkMessages, EncipheredRequestsAreReadWithTheOfferedKeyAndAnsweredEnciphered)
{
    // The master offered its key when the session started (EncryptSync is YES).
    ASSERT_TRUE(WaitUntil([this] { return link->IsEncryptedSending(); }));
    peer.SetReceiveKey("qzrbtamhewpydfsx");
    ASSERT_TRUE(peer.Send(22, kRequest, CPeerPayload().U32(1).U32(128)));
    peer.SetSendKey("qzrbtamhewpydfsx");
    auto answer = Ask(5, kRequest | kWants | 0x8000, Statement(9, "Select 'secret' as S"), true);
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->flags, kResponse | 0x8000);
    EXPECT_EQ(answer->wireBytes % 8, 0u);
    uint32_t index = 0;
    EXPECT_EQ(ResultTable(*answer, index).GetString(0, "S"), "secret");
    // A plain request gets a plain answer.
    auto plain = Ask(5, kRequest | kWants, Statement(10, "Select 1"));
    ASSERT_TRUE(plain);
    EXPECT_EQ(plain->flags, kResponse);
}

TEST_F(LinkMessages, MalformedAndOversizedMessagesEndTheSession)
{
    // A block that runs past the payload: nothing runs.
    ASSERT_TRUE(peer.Send(6, kRequest | kWants,
                          CPeerPayload().U32(1).U64(kAll).Text("admin").TextList({"Insert into CorvisklineServers (Name) values ('x')"}).U32(1000)));
    EXPECT_TRUE(peer.WaitClosed(WaitBoundMs(5000)));
    EXPECT_TRUE(LinkEnded());
    EXPECT_EQ(Value("Select count(*) from CorvisklineServers"), "1");
    EXPECT_TRUE(Logged("malformed statements message (type 6")) << LogText();
}

// The peer's write and then its reset of the connection arrive together: the link reads what the
// socket holds before it ends, so the write is made.
TEST_F(LinkMessages, WhatThePeerSentJustBeforeResettingTheConnectionIsStillMade)
{
    // The link's last message before its loop: nothing it sends meets the reset.
    ASSERT_TRUE(peer.ReceiveCode(22, WaitBoundMs(5000)));
    ASSERT_TRUE(peer.Send(5, kRequest, Statement(51, "Insert into CorvisklineServers (Name) values ('before the reset')")));
    const linger hard{1, 0};
    ASSERT_EQ(setsockopt(peer.Handle(), SOL_SOCKET, SO_LINGER, &hard, sizeof hard), 0);
    peer.Close();
    EXPECT_TRUE(LinkEnded());
    EXPECT_EQ(Value("Select count(*) from CorvisklineServers where Name = 'before the reset'"), "1") << LogText();
}

class LinkLimits : public LinkFixture
{
};

TEST_F(LinkLimits, ALengthAboveTheLimitEndsTheSessionWithoutReservingIt)
{
    StartIncoming();
    ElectLinkAsMaster();
    Bytes frame{0, 5, 0, 1, 0xC0, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8};
    ASSERT_TRUE(peer.SendBytes(frame));
    EXPECT_TRUE(peer.WaitClosed(WaitBoundMs(5000)));
    EXPECT_TRUE(LinkEnded());
    EXPECT_TRUE(Logged("socket error")) << LogText();
    EXPECT_TRUE(Logged("peer 127.0.0.3"));
}

}  // namespace
