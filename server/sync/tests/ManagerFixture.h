#pragma once
// The real manager on this server's real parts (LinkFixture's databases and install folder), its
// links to scripted peers on 127.0.0.x.
#include "LinkFixture.h"
#include "SynchronizeBrevaneMgr.h"

class ManagerFixture : public LinkFixture
{
protected:
    void SetUp() override
    {
        LinkFixture::SetUp();
        Exec("Delete from BrevaneConfig");
        Exec("Insert into BrevaneConfig (AutoSync, NameServer) values (1, '')");
        Exec("Delete from SystemConfig where Property='EncryptSync'");
        SyncManagerEnvironment environment{core};
        environment.config = [this] { return &config; };
        environment.history = [this]() -> CDBThread* { return &history; };
        environment.installDirectory = [this] { return folder.File("install/"); };
        environment.requestCheck = [this] { ++checkRequests; };
        syncManager = std::make_unique<CSynchronizeBrevaneMgr>(std::move(environment));
    }
    void TearDown() override
    {
        syncManager->StopAllThreads();
        for (auto& session : sessions) session.join();
        syncManager.reset();
        LinkFixture::TearDown();
    }

    // The peer at `from` connects to this server; its link runs as the connection thread would run it.
    void Incoming(syncpeer::CSyncPeer& from, const char* address)
    {
        syncpeer::CPeerListener listener(kServer);
        ASSERT_TRUE(from.Connect(address, kServer, listener.Port()));
        const int fd = listener.Accept();
        ASSERT_GE(fd, 0);
        sessions.emplace_back([this, fd, peerAddress = std::string(address)] {
            syncManager->RunIncomingLink(config, fd, peerAddress, kServer, [this] { return stopping.load(); });
            close(fd);
        });
    }

    // The peer gives way and, as slave, reports its copy finished: the link is ready.
    void PeerBecomesReadySlave(syncpeer::CSyncPeer& from)
    {
        ASSERT_TRUE(from.Send(3, 0x0001, syncpeer::UpTime(0.0)));
        ASSERT_TRUE(from.ReceiveCode(3, WaitBoundMs(7000), 0x0002));
        ASSERT_TRUE(from.Send(2, 0x0001, syncpeer::Bytes{}));
        ASSERT_TRUE(from.ReceiveCode(2, WaitBoundMs(5000), 0x0002));
        ASSERT_TRUE(from.Send(16, 0x0001, syncpeer::Bytes{}));
        ASSERT_TRUE(WaitUntil([this] { return syncManager->GetSyncStatus() == kSyncSynchronized; }));
    }

    std::string Property(const std::string& name)
    {
        return Value("Select Value from ServerProperties where Property='" + name + "'");
    }
    std::vector<std::string> StatusEvents()
    {
        std::vector<std::string> events;
        for (const std::string& call : core.Calls())
            if (call.rfind("event ", 0) == 0) events.push_back(call.substr(6, call.find(':') - 6));
        return events;
    }

    std::unique_ptr<CSynchronizeBrevaneMgr> syncManager;
    std::vector<std::thread> sessions;
    std::atomic<int> checkRequests{0};
};
