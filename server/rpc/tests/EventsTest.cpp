#include "EventStream.h"
#include "FakeBrevane.h"
#include "RawStub.h"
#include "testing/RpcTestServer.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <thread>

namespace {

class CountingSink final : public IBrevaneEvents30
{
public:
    HRESULT DBChanged(const std::vector<std::string>& table) override { return Add("DBChanged:" + Join(table)); }
    HRESULT RefreshTree(int32_t nothing) override { return Add("RefreshTree:" + std::to_string(nothing)); }
    HRESULT DisplayMessage(const std::string& title, const std::string& message, int32_t buttons,
                           int32_t timeout) override
    {
        return Add("DisplayMessage:" + title + "," + message + "," + std::to_string(buttons) + "," +
                   std::to_string(timeout));
    }

    // Only a hang reaches the bound: under ThreadSanitizer one large event's parse took over 20 s.
    bool WaitFor(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_changed.wait_for(lock, WaitBound(std::chrono::seconds(120)), [&] { return m_events.size() >= count; });
    }
    std::vector<std::string> Events()
    {
        std::lock_guard guard(m_mutex);
        return m_events;
    }

private:
    static std::string Join(const std::vector<std::string>& items)
    {
        std::string text;
        for (const auto& item : items) text += (text.empty() ? "" : "+") + item.substr(0, 16);
        return text;
    }
    HRESULT Add(std::string event)
    {
        std::lock_guard guard(m_mutex);
        m_events.push_back(std::move(event));
        m_changed.notify_all();
        return S_OK;
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

TEST(EventSinkListTest, SlotsStartAtFourDoubleAndAreReused)
{
    CEventSinkList list;
    EXPECT_EQ(list.GetSlotCount(), 0u);
    std::vector<std::shared_ptr<IBrevaneEvents30>> sinks;
    for (int i = 0; i < 5; ++i) sinks.push_back(std::make_shared<CountingSink>());
    for (int i = 0; i < 4; ++i) EXPECT_EQ(list.Advise(sinks[size_t(i)]), i + 1);
    EXPECT_EQ(list.GetSlotCount(), 4u);
    EXPECT_EQ(list.Advise(sinks[4]), 5);
    EXPECT_EQ(list.GetSlotCount(), 8u);

    EXPECT_TRUE(list.Unadvise(2));
    EXPECT_FALSE(list.Unadvise(2));
    EXPECT_FALSE(list.Unadvise(0));
    EXPECT_FALSE(list.Unadvise(9));
    EXPECT_EQ(list.GetLiveCount(), 4u);
    const auto late = std::make_shared<CountingSink>();
    EXPECT_EQ(list.Advise(late), 2);
    // A late disconnect of the slot's former console leaves the new one alone.
    EXPECT_FALSE(list.Unadvise(2, sinks[1].get()));
    EXPECT_EQ(list.GetSink(1), late);
    for (int cookie = 1; cookie <= 5; ++cookie) list.Unadvise(cookie);
    EXPECT_EQ(list.GetLiveCount(), 0u);
    EXPECT_EQ(list.GetSlotCount(), 8u);
}

TEST(EventSinkListTest, FireEachDropsTheConsolesThatFail)
{
    CEventSinkList list;
    auto good = std::make_shared<CountingSink>();
    auto full = std::make_shared<CEventStream>(1, nullptr);
    list.Advise(good);
    const int32_t fullCookie = list.Advise(full);
    for (int i = 0; i < 2; ++i) {
        const auto failed = list.FireEach([](int32_t, IBrevaneEvents30& sink) { return sink.RefreshTree(0); });
        EXPECT_EQ(failed, i == 0 ? std::vector<int32_t>{} : std::vector<int32_t>{fullCookie});
    }
    EXPECT_TRUE(full->Overflowed());
    EXPECT_EQ(list.GetLiveCount(), 1u);
    EXPECT_EQ(good->Events().size(), 2u);
}

class EventsTest : public ::testing::Test
{
protected:
    CFakeBrevane brevane;
    CEventSinkList sinks;
};

TEST_F(EventsTest, ConsolesGetTheirCookieAndEveryEventInOrder)
{
    CRpcTestServer server(brevane, sinks);
    auto client = server.LogOn("nobody", kNobodyPassword);
    auto sink = std::make_shared<CountingSink>();
    int32_t cookie = 0;
    ASSERT_EQ(client->Advise(sink, cookie), S_OK);
    EXPECT_EQ(cookie, 1);
    EXPECT_EQ(sinks.GetSlotCount(), 4u);

    sinks.FireEach([](int32_t, IBrevaneEvents30& s) { return s.DBChanged({std::string("tab\0le", 6)}); });
    sinks.FireEach([](int32_t, IBrevaneEvents30& s) { return s.RefreshTree(0); });
    sinks.FireEach([](int32_t, IBrevaneEvents30& s) { return s.DisplayMessage("Title", "Text", 4, 30); });
    ASSERT_TRUE(sink->WaitFor(3));
    EXPECT_EQ(sink->Events(), (std::vector<std::string>{std::string("DBChanged:tab\0le", 16), "RefreshTree:0",
                                                         "DisplayMessage:Title,Text,4,30"}));

    EXPECT_EQ(client->Unadvise(cookie), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return sinks.GetLiveCount() == 0; }));
    EXPECT_EQ(sinks.GetSlotCount(), 4u);
}

TEST_F(EventsTest, RegistrationsNameOnlyStreamsOfTheCallersOwnSession)
{
    std::vector<int32_t> freed;
    sinks.SetUnadviseHook([&](int32_t cookie) { freed.push_back(cookie); });
    CRpcTestServer server(brevane, sinks);
    auto owner = server.LogOn("nobody", kNobodyPassword);
    auto other = server.LogOn("nobody", kNobodyPassword);
    int32_t cookie = 0;
    ASSERT_EQ(owner->Advise(std::make_shared<CountingSink>(), cookie), S_OK);

    // The owner's calls reach the object (whose fake answers E_NOTIMPL for two of them).
    EXPECT_EQ(owner->RegisterForCallbacks("Terminals", cookie), S_OK);
    EXPECT_EQ(owner->UnregisterForCallbacks("Terminals", cookie), E_NOTIMPL);
    EXPECT_EQ(owner->CollectData("ts1", "TerminalServerSessions", cookie, 1), E_NOTIMPL);
    // The same account in another session, or a slot without a stream, is refused.
    EXPECT_EQ(other->RegisterForCallbacks("Terminals", cookie), E_INVALIDARG);
    EXPECT_EQ(other->UnregisterForCallbacks("Terminals", cookie), E_INVALIDARG);
    EXPECT_EQ(other->CollectData("ts1", "TerminalServerSessions", cookie, 0), E_INVALIDARG);
    EXPECT_EQ(owner->RegisterForCallbacks("Terminals", cookie + 1), E_INVALIDARG);

    EXPECT_EQ(owner->Unadvise(cookie), S_OK);
    EXPECT_TRUE(WaitUntil([&] { return sinks.GetLiveCount() == 0; }));
    EXPECT_EQ(freed, std::vector<int32_t>{cookie});
    EXPECT_EQ(owner->RegisterForCallbacks("Terminals", cookie), E_INVALIDARG);
    sinks.SetUnadviseHook(nullptr);
}

TEST_F(EventsTest, EventsNeedASession)
{
    CRpcTestServer server(brevane, sinks);
    auto client = server.Connect();
    int32_t cookie = 0;
    EXPECT_EQ(client->Advise(std::make_shared<CountingSink>(), cookie), E_ACCESSDENIED);
    EXPECT_EQ(sinks.GetSlotCount(), 0u);
}

// A bare session on the raw stub, for streams opened by hand.
std::string RawSession(brevane::Brevane::Stub& stub)
{
    brevane::LogonRequest logon;
    logon.set_user("nobody");
    logon.set_password(kNobodyPassword);
    brevane::LogonReply session;
    grpc::ClientContext context;
    EXPECT_TRUE(stub.Logon(&context, logon, &session).ok());
    return session.token();
}

struct RawStream
{
    RawStream(brevane::Brevane::Stub& stub, const std::string& token)
    {
        context.AddMetadata("brevane-session", token);
        context.set_deadline(std::chrono::system_clock::now() + std::chrono::seconds(30));
        reader = stub.Events(&context, brevane::Empty());
        brevane::Event first;
        if (reader->Read(&first)) cookie = first.cookie();
    }
    // Reads to the end of the stream: the status it ended with.
    grpc::Status End()
    {
        brevane::Event event;
        while (reader->Read(&event)) {
        }
        return reader->Finish();
    }
    grpc::ClientContext context;
    std::unique_ptr<grpc::ClientReader<brevane::Event>> reader;
    int32_t cookie = 0;
};

TEST_F(EventsTest, ASessionHasOneStreamAndItEndsWithTheSession)
{
    CRpcTestServer server(brevane, sinks, [](CRpcServerOptions& o) {
        o.sessionIdleLimit = [] { return std::chrono::duration_cast<std::chrono::seconds>(TestTime(std::chrono::seconds(2))); };
    });
    const auto stub = RawStub(server.Address(), server.File("brevane-rpc.crt"));
    const std::string token = RawSession(*stub);

    RawStream first(*stub, token);
    ASSERT_NE(first.cookie, 0);
    RawStream second(*stub, token);
    ASSERT_NE(second.cookie, 0);
    const grpc::Status replaced = first.End();
    EXPECT_EQ(replaced.error_code(), grpc::StatusCode::ABORTED) << replaced.error_message();
    const auto end = std::chrono::steady_clock::now() + WaitBound(std::chrono::seconds(2));
    while (sinks.GetLiveCount() != 1 && std::chrono::steady_clock::now() < end) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sinks.GetLiveCount(), 1u);
    EXPECT_TRUE(sinks.FireEach([](int32_t, IBrevaneEvents30& s) { return s.RefreshTree(3); }).empty());
    brevane::Event event;
    ASSERT_TRUE(second.reader->Read(&event));
    EXPECT_EQ(event.refreshtree().nothing(), 3);

    // Unused, the session expires, and its stream with it.
    const grpc::Status expired = second.End();
    EXPECT_EQ(expired.error_code(), grpc::StatusCode::UNAUTHENTICATED) << expired.error_message();
    const auto gone = std::chrono::steady_clock::now() + WaitBound(std::chrono::seconds(2));
    while (sinks.GetLiveCount() != 0 && std::chrono::steady_clock::now() < gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_EQ(sinks.GetLiveCount(), 0u);
}

TEST_F(EventsTest, AConsoleThatNeverReadsIsDroppedWhileAnotherGetsItsEvents)
{
    CRpcTestServer server(brevane, sinks, [](CRpcServerOptions& o) { o.eventQueueLength = 4; });
    auto reader = server.LogOn("nobody", kNobodyPassword);
    auto sink = std::make_shared<CountingSink>();
    int32_t readerCookie = 0;
    ASSERT_EQ(reader->Advise(sink, readerCookie), S_OK);

    // The idle console: a bare stream that takes its cookie and then nothing.
    const auto stub = RawStub(server.Address(), server.File("brevane-rpc.crt"));
    brevane::LogonRequest logon;
    logon.set_user("root");
    logon.set_password(kRootPassword);
    brevane::LogonReply session;
    grpc::ClientContext logonContext;
    ASSERT_TRUE(stub->Logon(&logonContext, logon, &session).ok());
    grpc::ClientContext idleContext;
    idleContext.AddMetadata("brevane-session", session.token());
    auto idle = stub->Events(&idleContext, brevane::Empty());
    brevane::Event first;
    ASSERT_TRUE(idle->Read(&first));
    const int32_t idleCookie = first.cookie();
    EXPECT_NE(idleCookie, readerCookie);

    // Large events fill the idle console's transport buffers, then its queue.
    const std::string change(512 * 1024, 'c');
    bool dropped = false;
    size_t fired = 0;
    while (!dropped && fired < 400) {
        const auto failed = sinks.FireEach([&](int32_t, IBrevaneEvents30& s) { return s.DBChanged({change}); });
        ++fired;
        dropped = failed == std::vector<int32_t>{idleCookie};
        ASSERT_TRUE(failed.empty() || dropped);
        ASSERT_TRUE(sink->WaitFor(fired));
    }
    EXPECT_TRUE(dropped);
    EXPECT_EQ(sinks.GetLiveCount(), 1u);
    EXPECT_EQ(sinks.GetSink(size_t(readerCookie) - 1) != nullptr, true);

    // The idle console's stream has ended; the reader still gets events.
    brevane::Event event;
    while (idle->Read(&event)) {
    }
    EXPECT_FALSE(idle->Finish().ok());
    sinks.FireEach([](int32_t, IBrevaneEvents30& s) { return s.RefreshTree(7); });
    ASSERT_TRUE(sink->WaitFor(fired + 1));
    EXPECT_EQ(sink->Events().back(), "RefreshTree:7");
}

}  // namespace
