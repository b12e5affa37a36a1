/*
 * Checks what a link that is master does with work handed to it by the server's other threads. A
 * request is a SyncRequestRecord given with a message number and, if someone waits, an event. The
 * link sends it as a frame with an index, and the test, acting as the slave, sends that index back
 * so the link can find the record, fill it and set the event. The link works on the caller's
 * record, not a copy, so record and event must last until the answer, a withdrawal or the end of
 * the session. Further tests cover a repeated copy, a lost connection, a stop and the event pool.
 */
#include "LinkFixture.h"
#include "SqlQuery.h"
#include "SyncRequestRecord.h"

#include <atomic>
#include <fstream>
#include <thread>
#include <utility>

namespace {

using syncpeer::Bytes;
using syncpeer::CPeerPayload;
using syncpeer::CPeerReader;

// The flags combine by bits: an enciphered request whose answer is wanted has 0x8021.
constexpr uint16_t kRequest = 0x0001;
constexpr uint16_t kResponse = 0x0002;
constexpr uint16_t kWants = 0x0020;
constexpr uint16_t kEncrypted = 0x8000;
constexpr const char* kKey = "qzrbtamhewpydfsx";

// The link as master of a ready session: the peer is its slave and has finished its copy.
class LinkRequests : public LinkFixture
{
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        StartIncoming();
        ElectLinkAsMaster();
        // Set before the first work message, which the peer could not read without it.
        peer.SetReceiveKey(kKey);
        ASSERT_TRUE(peer.ReceiveCode(22, WaitBoundMs(5000)));
        ASSERT_TRUE(peer.Send(16, kRequest, Bytes{}));
        // Message 16 is handled on the link's thread. A test that went on at once could find the
        // link not ready and have its change refused.
        ASSERT_TRUE(WaitUntil([this] { return link->IsSynchronised(); }));
    }

    // Zero means the link took the request, not that an answer came. Without an event the frame
    // goes out without kWants. The record's address is passed on, so it must not move or die while
    // an answer is awaited.
    std::optional<LRESULT> Request(UINT message, SyncRequestRecord& record, CEvent* event = nullptr)
    {
        return link->SendMessage(message, reinterpret_cast<WPARAM>(event), reinterpret_cast<LPARAM>(&record));
    }
};

TEST_F(LinkRequests, TheMastersRequestsTravelEncipheredAndTheAnswerReachesTheRequester)
{
    SyncRequestRecord record;
    record.userName = "admin";
    record.rightsMask = 0x7FFFFFFFFFFFFFFF;
    record.sql = "Select 1 as One";
    record.wantResult = true;
    CEvent* event = link->GetEventHandle();
    ASSERT_EQ(Request(WM_USER_SQL_MSG, record, event), 0);
    const auto frame = peer.ReceiveCode(5, WaitBoundMs(5000));
    ASSERT_TRUE(frame);
    EXPECT_EQ(frame->flags, kRequest | kWants | kEncrypted);
    EXPECT_EQ(frame->wireBytes % 8, 0u);
    EXPECT_EQ(frame->length, frame->payload.size()) << "the header keeps the plain length";
    CPeerReader reader(frame->payload);
    // The reads follow the order on the wire: index, rights, user, time slice, then the query as a
    // CSqlQuery stream. Reading one out of turn would shift all that follow.
    const uint32_t index = reader.U32();
    EXPECT_EQ(reader.U64(), 0x7FFFFFFFFFFFFFFFu);
    EXPECT_EQ(reader.Text(), "admin");
    EXPECT_EQ(reader.U32(), 10u) << "time slice for a peer above version 2";
    const Bytes stream = reader.Block();
    CSqlQuery query;
    ASSERT_EQ(query.FromBytes(std::string_view(reinterpret_cast<const char*>(stream.data()), stream.size())), 0);
    EXPECT_EQ(query.GetSql(), "Select 1 as One");

    // The slave answers plain.
    CDataTable answer;
    answer.AddColumn("One", 1);
    answer.SetStringAt(answer.AddRows(1), 0, "1");
    std::string answerStream;
    ASSERT_EQ(answer.ToBuffer(answerStream), 0);
    ASSERT_TRUE(peer.Send(5, kResponse, CPeerPayload().U32(index).Block(answerStream)));
    // The link's thread fills the record and then sets the event, so the fields may be read only
    // after this wait.
    ASSERT_EQ(event->Wait(5000), WAIT_OBJECT_0);
    EXPECT_FALSE(record.failed);
    ASSERT_EQ(record.result.GetRowCount(), 1);
    EXPECT_EQ(record.result.GetString(0, "One"), "1");
    link->ReturnEventHandle(event);
}

// The peer's return code and error text reach the requester; an answer without them (a peer
// that does not send them) reads as success.
TEST_F(LinkRequests, TheRequesterGetsThePeersReturnCodeAndErrorText)
{
    struct Case
    {
        const char* name;
        UINT message;
        uint16_t code;
        bool withOutcome;
        int32_t resultCode;
    };
    // 19 and 1 are SQLite's codes for a constraint violation and a general error. The last case
    // leaves the outcome out of the answer and expects 0 and an empty text.
    for (const Case& c : {Case{"statement", WM_USER_SQL_MSG, 5, true, 19}, Case{"statement list", WM_USER_SQL_QUERIES, 6, true, 1},
                          Case{"multiple", WM_USER_SQL_MULTIPLE, 11, true, 19}, Case{"Tcl", WM_USER_TCL, 20, true, 1},
                          Case{"older peer", WM_USER_SQL_MSG, 5, false, 0}})
    {
        SCOPED_TRACE(c.name);
        SyncRequestRecord record;
        // The same work is filled in as statement, list and script, so one record serves each of
        // the message types.
        record.sql = "Insert into Users (UserId) values (1)";
        record.statements = {record.sql};
        record.script = "SqlQuery {" + record.sql + "}";
        CEvent* event = link->GetEventHandle();
        ASSERT_EQ(Request(c.message, record, event), 0);
        const auto frame = peer.ReceiveCode(c.code, WaitBoundMs(5000));
        ASSERT_TRUE(frame);
        EXPECT_EQ(frame->flags & kWants, kWants);
        CPeerPayload answer;
        answer.U32(CPeerReader(frame->payload).U32()).Block(std::string_view());
        if (c.withOutcome) answer.U32(static_cast<uint32_t>(c.resultCode)).Text("what the peer said");
        ASSERT_TRUE(peer.Send(c.code, kResponse, answer));
        ASSERT_EQ(event->Wait(5000), WAIT_OBJECT_0);
        // Failed means that no answer came. A statement that went wrong at the peer still counts
        // as answered, and its error is in resultCode.
        EXPECT_FALSE(record.failed);
        EXPECT_EQ(record.resultCode, c.resultCode);
        EXPECT_EQ(record.errorText, c.withOutcome ? "what the peer said" : "");
        link->ReturnEventHandle(event);
    }
}

// A slave that asks for a copy again (it could not make a change) is not ready until it has it: a
// change made before the copy is taken is in the copy, and sent as well it would be made twice.
TEST_F(LinkRequests, ASlaveAskingForItsCopyAgainGetsNoChangeBeforeTheCopyIsTaken)
{
    ASSERT_TRUE(peer.Send(15, kRequest, Bytes{}));
    // Both states are awaited, since the link's thread handles message 15 some time after Send
    // returns.
    ASSERT_TRUE(WaitUntil([this] { return link->IsSynchronising() && !link->IsSynchronised(); }));
    SyncRequestRecord record;
    record.sql = "Insert into Users (UserId) values (1)";
    // A null return means the change was not queued; the copy still to be taken will hold it.
    EXPECT_EQ(link->QueueHandover(WM_USER_SQL_MSG, std::move(record), true), nullptr);
    ASSERT_TRUE(peer.Send(16, kRequest, Bytes{}));
    EXPECT_TRUE(WaitUntil([this] { return link->IsSynchronised(); }));
}

TEST_F(LinkRequests, EveryWorkMessageOfTheMasterIsEncipheredAndTheNoticesArePlain)
{
    std::ofstream(folder.File("module.bin")) << "module bytes";
    CDataTable changes;
    changes.AddColumn("TableName", 1);
    changes.AddRows(1);
    struct Case
    {
        UINT message;
        uint16_t code;
        bool encrypted;
    };
    const Case cases[] = {
        {WM_USER_SQL_QUERIES, 6, true},   {WM_USER_SQL_MULTIPLE, 11, true},    {WM_USER_TCL, 20, true},
        {WM_USER_SYNC_SENDFILE, 7, true}, {WM_USER_HISTORY_SQL, 9, true},      {WM_USER_HISTORY_QUERIES, 10, true},
        {WM_USER_HISTORY_MULTIPLE, 12, true}, {WM_USER_SYNC_DELETEFILE, 21, true}, {WM_USER_SYNC_COLLECT, 17, false},
        {WM_USER_SYNC_REFRESH, 18, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.code);
        // Each message reads its own fields, so all are filled for whichever case runs. The record
        // dies at the end of the pass, which is fine because nobody waits and the received frame
        // shows it has been read.
        SyncRequestRecord record;
        record.userName = "admin";
        record.sql = "Select 2";
        record.statements.push_back("Select 3");
        record.script = "set a 1";
        record.filePath = folder.File("module.bin");
        record.fileName = "module.bin";
        record.fileNames = {"old.bin"};
        record.serverName = "ts1";
        record.collectTable = "TerminalServerSessions";
        ASSERT_EQ(Request(c.message, record), 0);
        const auto frame = peer.ReceiveCode(c.code, WaitBoundMs(5000));
        ASSERT_TRUE(frame);
        // Messages 17 and 18 stay plain even though the link has a key.
        EXPECT_EQ((frame->flags & kEncrypted) != 0, c.encrypted);
        EXPECT_EQ(frame->flags & kWants, 0) << "nobody waits for the answer";
        if (c.encrypted)
        {
            EXPECT_EQ(frame->wireBytes % 8, 0u);
        }
        EXPECT_EQ(frame->length, frame->payload.size());
        CPeerReader reader(frame->payload);
        reader.U32();
        if (c.code == 7)
        {
            EXPECT_EQ(reader.Text(), "module.bin");
            reader.Text();
            const Bytes content = reader.Block();
            EXPECT_EQ(std::string(content.begin(), content.end()), "module bytes");
        }
    }
    // This message carries no record: the first parameter is the database index and the second the
    // table. The 1 comes back as the second number of the payload.
    ASSERT_EQ(link->SendMessage(WM_USER_SYNC_CALLBACKS, 1, reinterpret_cast<LPARAM>(&changes)), 0);
    const auto callbacks = peer.ReceiveCode(13, WaitBoundMs(5000));
    ASSERT_TRUE(callbacks);
    EXPECT_EQ(callbacks->flags, kRequest | kEncrypted);
    CPeerReader reader(callbacks->payload);
    reader.U32();
    EXPECT_EQ(reader.U32(), 1u);
}

TEST_F(LinkRequests, RequestersAreReleasedAsFailedWhenTheSessionEnds)
{
    SyncRequestRecord deletion;
    deletion.fileNames = {"a.bin"};
    CEvent* first = link->GetEventHandle();
    ASSERT_EQ(Request(WM_USER_SYNC_DELETEFILE, deletion, first), 0);
    SyncRequestRecord query;
    query.sql = "Select 1";
    query.wantResult = true;
    CEvent* second = link->GetEventHandle();
    ASSERT_EQ(Request(WM_USER_SQL_MSG, query, second), 0);
    // Both requests were sent and neither is answered, so both must be released when the
    // connection goes.
    EXPECT_EQ(link->CountPendingResponses(), 2u);
    peer.Close();
    ASSERT_EQ(first->Wait(5000), WAIT_OBJECT_0);
    ASSERT_EQ(second->Wait(5000), WAIT_OBJECT_0);
    EXPECT_TRUE(deletion.failed);
    EXPECT_EQ(deletion.resultText, "Delete Files failed");
    EXPECT_TRUE(query.failed);
    link->ReturnEventHandle(first);
    link->ReturnEventHandle(second);
    EXPECT_TRUE(LinkEnded());
    SyncRequestRecord late;
    late.sql = "Select 1";
    // Passes for an empty result as well as for a code other than 0, as either is a refusal.
    EXPECT_NE(Request(WM_USER_SQL_MSG, late), std::optional<LRESULT>(0)) << "no session: refused";
}

// A link stopped while a requester awaits the peer's answer reads on for a while: the answer
// that follows the stop still reaches the requester, who would fail only once the link ended.
TEST_F(LinkRequests, AnAnswerThatFollowsAStopStillReachesTheRequester)
{
    SyncRequestRecord record;
    record.sql = "Select 1 as One";
    record.wantResult = true;
    std::atomic<int> submitted{kRunning};
    // Submit blocks until the answer comes or 20 seconds pass, so it needs a thread of its own
    // while the test plays the peer.
    std::thread requester([&] { submitted = link->Submit(WM_USER_SQL_MSG, record, true, 20000); });
    const auto frame = peer.ReceiveCode(5, WaitBoundMs(5000));
    std::thread stopper([this] { link->Stop(0); });
    // The answer must not go out before the stop has been seen, or the test would prove nothing
    // about reading on after it.
    const bool stopSeen = WaitUntil([this] { return Logged("stop requested"); });
    CDataTable answer;
    answer.AddColumn("One", 1);
    answer.SetStringAt(answer.AddRows(1), 0, "1");
    std::string stream;
    ASSERT_EQ(answer.ToBuffer(stream), 0);
    const bool answered = frame && peer.Send(5, kResponse, CPeerPayload().U32(CPeerReader(frame->payload).U32()).Block(stream));
    // Both threads are joined before the checks on frame, stop and answer, because leaving the
    // test with a joinable thread would terminate the program.
    requester.join();
    stopper.join();
    ASSERT_TRUE(frame);
    ASSERT_TRUE(stopSeen);
    ASSERT_TRUE(answered);
    EXPECT_EQ(submitted, 0);
    EXPECT_FALSE(record.failed);
    ASSERT_EQ(record.result.GetRowCount(), 1);
    EXPECT_EQ(record.result.GetString(0, "One"), "1");
    EXPECT_TRUE(LinkEnded());
}

TEST_F(LinkRequests, AWithdrawnRequestIsNotWrittenWhenItsAnswerComes)
{
    SyncRequestRecord record;
    record.sql = "Select 1";
    record.wantResult = true;
    CEvent* event = link->GetEventHandle();
    ASSERT_EQ(Request(WM_USER_SQL_MSG, record, event), 0);
    const auto frame = peer.ReceiveCode(5, WaitBoundMs(5000));
    ASSERT_TRUE(frame);
    // True says the request was still waiting. From here on the link must leave the record and the
    // event alone.
    EXPECT_TRUE(link->WithdrawRequest(&record));
    CDataTable answer;
    answer.AddColumn("x", 1);
    answer.AddRows(3);
    std::string stream;
    answer.ToBuffer(stream);
    ASSERT_TRUE(peer.Send(5, kResponse, CPeerPayload().U32(CPeerReader(frame->payload).U32()).Block(stream)));
    // The log line shows that the link has dealt with the answer. Without this wait the checks
    // below could pass just because the answer had not arrived yet.
    ASSERT_TRUE(WaitUntil([this] { return Logged("nobody waiting for msg type 5"); }));
    EXPECT_EQ(record.result.GetRowCount(), 0);
    // A wait of 0 merely looks at the event: a timeout means it was not set.
    EXPECT_EQ(event->Wait(0), WAIT_TIMEOUT);
    link->ReturnEventHandle(event);
}

TEST_F(LinkRequests, TheEventPoolGrowsUnderLoadAndShrinksBackToThree)
{
    std::vector<CEvent*> taken;
    for (int i = 0; i < 5; ++i) taken.push_back(link->GetEventHandle());
    // Events handed out count towards the size, so five taken at once make a pool of five.
    EXPECT_EQ(link->GetEventPoolSize(), 5u);
    // Returning brings the pool down from five to three, so the pointers in taken must not be used
    // after this.
    for (CEvent* event : taken) link->ReturnEventHandle(event);
    EXPECT_EQ(link->GetEventPoolSize(), 3u);
}

}  // namespace
