#include "SyncGroupFixture.h"
#include "SyncPeer.h"

namespace {

using namespace std::chrono_literals;
using syncpeer::CPeerPayload;
using syncpeer::CPeerReader;

// Real servers beside a scripted partner at 127.0.0.4; nothing listens at 127.0.0.5.
class SyncWithScriptedPeer : public SyncGroupFixture
{
protected:
    static constexpr const char* kScripted = "127.0.0.4";
    static constexpr const char* kNobody = "127.0.0.5";

    // The scripted peer opens a link to the server once the server has switched synchronisation on:
    // it takes AutoSync in from its settings some time after the change, and a link that comes
    // before is refused at its election (a partner would try again; the scripted peer does not).
    void ConnectTo(CBrevaneNode& node)
    {
        ASSERT_TRUE(WaitFor([&] {
            const std::string state = node.Property("SyncState");
            return !state.empty() && state != "Synchronization Off";
        })) << node.LogTail();
        ASSERT_TRUE(peer.Connect(kScripted, node.Address(), linkPort)) << node.LogTail();
        ASSERT_TRUE(peer.SendRawCode(256));
    }
    // Answers the server's next statement with one table of text columns.
    void AnswerQuery(const std::vector<std::string>& columns, const std::vector<std::string>& row)
    {
        CDataTable table;
        for (const std::string& column : columns) table.AddColumn(column, 1);
        if (!row.empty()) {
            const int64_t at = table.AddRows(1);
            for (size_t i = 0; i < row.size(); ++i) table.SetStringAt(at, static_cast<int64_t>(i), row[i]);
        }
        const auto asked = peer.ReceiveCode(5, WaitBoundMs(10000));
        ASSERT_TRUE(asked);
        std::string stream;
        ASSERT_EQ(table.ToBuffer(stream), 0);
        ASSERT_TRUE(peer.Send(5, 0x0002, CPeerPayload().U32(CPeerReader(asked->payload).U32()).Block(stream)));
    }

    syncpeer::CSyncPeer peer;
};

TEST_F(SyncWithScriptedPeer, AMasterOfAScriptedPeerBecomesSlaveOfAnOlderServerAndEndsThatLink)
{
    MakeNodes(2, {kScripted});
    CBrevaneNode& older = Node(0);
    CBrevaneNode& server = Node(1);
    ASSERT_TRUE(older.Start());
    ASSERT_TRUE(server.Start());
    // The scripted peer reads no encrypted frames.
    ASSERT_EQ(server.Sql("update SystemConfig set Value = 'NO' where Property = 'EncryptSync'"), 0);
    ASSERT_TRUE(ListPartners(server, {older.Address(), server.Address(), kScripted}));

    // The scripted peer gives way and reports its copy finished: the server is its master.
    ConnectTo(server);
    ASSERT_TRUE(peer.Send(3, 0x0001, syncpeer::UpTime(0.0)));
    ASSERT_TRUE(peer.ReceiveCode(3, WaitBoundMs(7000), 0x0002));
    ASSERT_TRUE(peer.Send(2, 0x0001, syncpeer::Bytes{}));
    ASSERT_TRUE(peer.ReceiveCode(2, WaitBoundMs(5000), 0x0002));
    ASSERT_TRUE(peer.Send(16, 0x0001, syncpeer::Bytes{}));
    ASSERT_TRUE(WaitForRole(server, "Master", "Synchronized")) << server.LogTail();

    // The older server switches on: the server follows it and ends the session it led.
    ASSERT_TRUE(ListPartners(older, {older.Address(), server.Address()}));
    EXPECT_TRUE(WaitForRole(server, "Slave", "Synchronized")) << server.LogTail();
    EXPECT_TRUE(peer.WaitClosed(WaitBoundMs(15000)));
    EXPECT_EQ(older.Property("SyncPeers"), server.Address());
}

TEST_F(SyncWithScriptedPeer, AStopEndsAFilePullAndTheReconnectPausesWithinTheStopLimit)
{
    MakeNodes(1, {kScripted, kNobody});
    CBrevaneNode& server = Node(0);
    ASSERT_TRUE(server.Start());
    const std::string version = server.Value("select * from Version");
    // Links to kScripted's listening port and to kNobody find nobody: they sleep and retry.
    ASSERT_TRUE(ListPartners(server, {server.Address(), kScripted, kNobody}));

    // The scripted peer claims the master role and leads the copy up to the database file, which
    // it never sends.
    ConnectTo(server);
    peer.acceptClaims = false;
    ASSERT_TRUE(peer.Send(3, 0x0001, syncpeer::UpTime(30.0)));
    ASSERT_TRUE(peer.ReceiveCode(3, WaitBoundMs(7000), 0x0002));
    AnswerQuery({"Version"}, {version});
    AnswerQuery({"FirmwareVersion", "TermcapVersion"}, {"", ""});
    AnswerQuery({"ModId", "Version", "Download"}, {});
    AnswerQuery({"Template"}, {});
    AnswerQuery({"file"}, {});
    const auto asked = peer.ReceiveCode(8, WaitBoundMs(10000));
    ASSERT_TRUE(asked);
    CPeerReader reader(asked->payload);
    reader.U32();
    EXPECT_EQ(reader.Text(), "Corviskline.db");
    EXPECT_EQ(server.Property("SyncMode"), "Slave");

    EXPECT_EQ(server.Stop(), std::optional<int>(0)) << server.Output();
    EXPECT_LT(server.LastStopTook(), 15s);
    EXPECT_TRUE(peer.WaitClosed(WaitBoundMs(1000)));
}

}  // namespace
