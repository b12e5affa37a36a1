/*
 * Checks a lock with several readers or one writer, where a thread may hold several levels and a
 * reader may become the writer. Each Actor runs its calls on a thread of its own, which matters
 * because levels belong to the calling thread. Do waits for the result, while Async returns a
 * future for calls expected to block. PrintLocks shows the levels held, and the tests compare its
 * text to see what a release or a timeout left behind.
 */
#include "SharedLock.h"

#include "Actor.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <string>
#include <thread>

namespace {

// Writes a thread id the way PrintLocks does, so that whole lines can be compared.
std::string Hex(pid_t thread)
{
    char text[32];
    snprintf(text, sizeof text, "0x%x", static_cast<unsigned>(thread));
    return text;
}

template <typename T> bool Pending(std::future<T>& result, int ms = 30)
{
    // True means that the call has not returned within the given time. It shows blocking only as
    // far as that time reaches.
    return result.wait_for(std::chrono::milliseconds(ms)) == std::future_status::timeout;
}

TEST(SharedLock, WriterReadsFreelyAndUnlocksWriteLevelsFirst)
{
    CSharedLock lock;
    ASSERT_TRUE(lock.WriteLock(-1));
    // The write level counts in the thread's own total as well: one write and one read level give
    // a lock count of 2.
    EXPECT_TRUE(lock.ReadLock(0));
    std::string text;
    lock.PrintLocks(text);
    EXPECT_EQ(text, "CSharedLock::PrintLocks() - writelockid = " + Hex(gettid()) + ", writelockcout = 1\n" +
                        "CSharedLock()::PrintLocks() - Thread id = " + Hex(gettid()) + ", lock count = 2\n");
    // Gives back the write level although the read level was taken later. The thread is a plain
    // reader afterwards.
    lock.Unlock();
    text.clear();
    lock.PrintLocks(text);
    EXPECT_EQ(text, "CSharedLock::PrintLocks() - writelockid = 0x0, writelockcout = 0\n"
                    "CSharedLock()::PrintLocks() - Thread id = " + Hex(gettid()) + ", lock count = 1\n");
    Actor other;
    EXPECT_TRUE(other.Do([&] { return lock.ReadLock(0); })) << "no writer any more";
    EXPECT_FALSE(other.Do([&] { return lock.WriteLock(0); })) << "this thread still reads";
    other.Do([&] { lock.Unlock(); });
    lock.Unlock();
    lock.Unlock();  // holds nothing: changes nothing
    text.clear();
    lock.PrintLocks(text);
    EXPECT_EQ(text, "CSharedLock::PrintLocks() - writelockid = 0x0, writelockcout = 0\n");
}

TEST(SharedLock, ReaderUpgradesOnceOtherReadersLeave)
{
    CSharedLock lock;
    Actor other;
    ASSERT_TRUE(lock.ReadLock(-1));
    ASSERT_TRUE(other.Do([&] { return lock.ReadLock(-1); }));
    EXPECT_FALSE(lock.WriteLock(20)) << "another thread's read level blocks the upgrade";
    Actor self;  // the upgrading thread
    ASSERT_TRUE(self.Do([&] { return lock.ReadLock(0); }));
    auto write = self.Async([&] { return lock.WriteLock(-1); });
    EXPECT_TRUE(Pending(write));
    // Two readers stand in the way of the upgrade, this thread and the other one; both must leave
    // before it can go on.
    lock.Unlock();
    other.Do([&] { lock.Unlock(); });
    EXPECT_TRUE(write.get());
    self.Do([&] { lock.Unlock(); });
    // The first Unlock of the upgraded thread ended its write level only. The read level from
    // before the upgrade still keeps writers out.
    EXPECT_FALSE(lock.WriteLock(0)) << "the upgraded thread still holds its read level";
    self.Do([&] { lock.Unlock(); });
    EXPECT_TRUE(lock.WriteLock(0));
    lock.Unlock();
}

TEST(SharedLock, AnUpgradingReadersLevelsKeepOtherWritersOut)
{
    CSharedLock lock;
    Actor upgrader;
    // The id is fetched on the actor's own thread, since that is the one PrintLocks names.
    const std::string upgraderId = "Thread id = " + Hex(upgrader.Do([] { return gettid(); }));
    ASSERT_TRUE(lock.ReadLock(-1));
    ASSERT_TRUE(upgrader.Do([&] { return lock.ReadLock(-1); }));
    auto upgrade = upgrader.Async([&] { return lock.WriteLock(300); });
    // A waiting upgrade drops out of the printed list. Seeing that happen proves that it is really
    // waiting before this thread asks for the write lock.
    for (std::string text;; text.clear())
    {
        lock.PrintLocks(text);
        if (text.find(upgraderId) == std::string::npos) break;  // its levels are set aside
        std::this_thread::yield();
    }
    // The 600 ms outlast the 300 ms of the upgrade. If the set-aside level were forgotten, this
    // thread would become writer while the other one still counts on its read level.
    EXPECT_FALSE(lock.WriteLock(600)) << "the upgrader's read level comes back when its upgrade times out";
    EXPECT_FALSE(upgrade.get());
    std::string text;
    lock.PrintLocks(text);
    EXPECT_NE(text.find(upgraderId + ", lock count = 1"), std::string::npos) << text;
    EXPECT_NE(text.find("Thread id = " + Hex(gettid()) + ", lock count = 1"), std::string::npos) << text;
    upgrader.Do([&] { lock.Unlock(); });
    EXPECT_TRUE(lock.WriteLock(0));
    lock.Unlock();
    // The first Unlock ended the write level, this one ends the read level taken at the start.
    lock.Unlock();
}

TEST(SharedLock, WaitingWriterGoesBeforeNewReaders)
{
    CSharedLock lock;
    Actor reader1, reader2, writer, lateReader;
    ASSERT_TRUE(reader1.Do([&] { return lock.ReadLock(-1); }));
    ASSERT_TRUE(reader2.Do([&] { return lock.ReadLock(-1); }));
    // Each thread draws its number right after its lock call returns, so 1 and 2 show who came
    // first.
    std::atomic<int> order{0};
    int writerTurn = 0, lateTurn = 0;
    auto write = writer.Async([&] {
        const bool taken = lock.WriteLock(-1);
        writerTurn = ++order;
        return taken;
    });
    // Makes sure that the writer is waiting before the late reader asks; otherwise that reader
    // could get in first.
    EXPECT_TRUE(Pending(write)) << "readers hold the lock";
    auto read = lateReader.Async([&] {
        const bool taken = lock.ReadLock(-1);
        lateTurn = ++order;
        return taken;
    });
    EXPECT_TRUE(Pending(read)) << "a new reader waits behind the waiting writer";
    // Were this refused, reader and writer would wait for each other, because the writer needs
    // this reader's first level back.
    EXPECT_TRUE(reader1.Do([&] { return lock.ReadLock(0); })) << "a thread that already reads may read again";
    reader1.Do([&] {
        lock.Unlock();
        lock.Unlock();
    });
    EXPECT_TRUE(Pending(write)) << "the second reader still holds the lock";
    reader2.Do([&] { lock.Unlock(); });
    EXPECT_TRUE(write.get());
    EXPECT_TRUE(Pending(read)) << "the writer holds the lock";
    writer.Do([&] { lock.Unlock(); });
    EXPECT_TRUE(read.get());
    EXPECT_EQ(writerTurn, 1);
    EXPECT_EQ(lateTurn, 2);
    lateReader.Do([&] { lock.Unlock(); });
}

TEST(SharedLock, TimeOutsLeaveTheStateAsBefore)
{
    CSharedLock lock;
    Actor writer, reader;
    ASSERT_TRUE(writer.Do([&] { return lock.WriteLock(-1); }));
    EXPECT_FALSE(lock.ReadLock(0));
    EXPECT_FALSE(lock.WriteLock(15));
    writer.Do([&] { lock.Unlock(); });

    ASSERT_TRUE(reader.Do([&] { return lock.ReadLock(-1); }));
    ASSERT_TRUE(lock.ReadLock(0));
    // The upgrade sets this thread's own read level aside while it waits, and has to restore it
    // when the time is up.
    EXPECT_FALSE(lock.WriteLock(15)) << "the other reader stays";
    // A writer still counted as waiting would turn this new reader away.
    EXPECT_TRUE(writer.Do([&] { return lock.ReadLock(0); })) << "no writer is left waiting";
    std::string text;
    lock.PrintLocks(text);
    EXPECT_NE(text.find("Thread id = " + Hex(gettid()) + ", lock count = 1\n"), std::string::npos)
        << "the failed upgrade gave back the read level: " << text;
    writer.Do([&] { lock.Unlock(); });
    reader.Do([&] { lock.Unlock(); });
    lock.Unlock();
}

}  // namespace
