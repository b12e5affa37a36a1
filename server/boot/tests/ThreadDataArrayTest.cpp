/*
 * Drives the table of slots that connections share: a slot is acquired, given an identity, perhaps
 * found by terminal id, and released, after which a later acquire may hand out the same object.
 * The tests fix what a release clears and what it leaves, and that new names, refresh requests and
 * booted names wait in a slot until taken once. The last test runs several of these calls from
 * five threads together.
 */
#include "ThreadDataArray.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(ThreadDataArray, ANewConnectionReusesTheFirstFreeSlotAndDropsTheOthers)
{
    ThreadDataArray slots;
    const SlotPtr first = slots.Acquire();
    const SlotPtr second = slots.Acquire();
    const SlotPtr third = slots.Acquire();
    // A MAC is cut to 31 characters, so of the 40 given here 31 come back.
    slots.SetIdentity(first, std::string(40, 'm'), 7, "Press 4");
    EXPECT_EQ(slots.GetIdentity(first).mac, std::string(31, 'm'));
    for (const SlotPtr& slot : {first, second, third}) slots.Release(slot);
    // A release frees a slot but leaves it in the table. The next acquire does the purge: it takes
    // the first of the three and drops the other two.
    EXPECT_EQ(slots.GetSlotCount(), 3u);
    EXPECT_EQ(slots.GetIdentity(first).mac, "");
    EXPECT_EQ(slots.GetIdentity(first).terminalId, -1);

    const SlotPtr reused = slots.Acquire();
    EXPECT_EQ(reused, first);
    EXPECT_EQ(slots.GetSlotCount(), 1u);
    EXPECT_EQ(slots.CountBusy(), 1u);
}

TEST(ThreadDataArray, AFoundSlotOutlivesItsReleaseAndPurge)
{
    ThreadDataArray slots;
    const SlotPtr slot = slots.Acquire();
    slots.SetIdentity(slot, "00:1a", 7, "Press 4");
    // Looked up before the release, which resets the terminal id that the search goes by.
    const SlotPtr found = slots.FindByTerminalId(7);
    ASSERT_EQ(found, slot);
    EXPECT_EQ(slots.CountByTerminalId(7), 1);
    slots.Release(slot);
    slots.ClearAll();
    EXPECT_EQ(slots.GetSlotCount(), 0u);
    // Still a valid object for whoever holds it; a released slot no longer names the terminal.
    EXPECT_EQ(slots.GetIdentity(found).terminalName, "Press 4");
    EXPECT_FALSE(slots.RenameTerminal(7, "Press 5"));
    EXPECT_EQ(slots.FindByTerminalId(7), nullptr);
}

TEST(ThreadDataArray, RenameAndRefreshReachTheConnectionOnce)
{
    ThreadDataArray slots;
    const SlotPtr slot = slots.Acquire();
    slots.SetIdentity(slot, "00:1a", 7, "Press 4");
    std::string name;
    // Setting an identity is not a rename, so no new name waits yet.
    EXPECT_FALSE(slots.TakeNewName(slot, name));
    EXPECT_TRUE(slots.RenameTerminal(7, "Press 5"));
    EXPECT_TRUE(slots.TakeNewName(slot, name));
    EXPECT_EQ(name, "Press 5");
    EXPECT_FALSE(slots.TakeNewName(slot, name));
    slots.MarkAllForRefresh();
    EXPECT_TRUE(slots.TakeRefreshRequest(slot));
    EXPECT_FALSE(slots.TakeRefreshRequest(slot));
}

TEST(ThreadDataArray, ABootedNameIsTakenOnceAndNotLeftToTheSlotsNextConnection)
{
    ThreadDataArray slots;
    const SlotPtr slot = slots.Acquire();
    EXPECT_EQ(slots.TakeBootedName(slot), std::nullopt);
    slots.SetBootedName(slot, "Press 4");
    EXPECT_EQ(slots.TakeBootedName(slot), "Press 4");
    EXPECT_EQ(slots.TakeBootedName(slot), std::nullopt);
    // Left untaken, so it must be discarded by the time the slot is acquired again; otherwise the
    // next terminal would get this name.
    slots.SetBootedName(slot, "Press 5");
    slots.Release(slot);
    // Has to be the same slot, or the check below would prove nothing about leftovers.
    ASSERT_EQ(slots.Acquire(), slot);
    EXPECT_EQ(slots.TakeBootedName(slot), std::nullopt);
}

TEST(ThreadDataArray, RenamesRaceConnectionsComingAndGoing)
{
    ThreadDataArray slots;
    std::atomic<bool> done{false};
    std::thread renamer([&] {
        while (!done)
        {
            slots.RenameTerminal(7, "renamed");
            // The connection may release the slot between these two calls; the held pointer keeps
            // the object alive.
            if (const SlotPtr slot = slots.FindByTerminalId(7)) slots.GetIdentity(slot);
            slots.MarkAllForRefresh();
        }
    });
    std::vector<std::thread> connections;
    for (int t = 0; t < 4; ++t)
        connections.emplace_back([&] {
            for (int i = 0; i < 500; ++i)
            {
                const SlotPtr slot = slots.Acquire();
                slots.SetIdentity(slot, "00:1a", 7, "Press 4");
                std::string name;
                // Whether a rename came in between is chance, so the result is not checked.
                slots.TakeNewName(slot, name);
                slots.Release(slot);
            }
        });
    for (std::thread& thread : connections) thread.join();
    // Set after the connections have joined, so that the renamer runs against them to their end.
    done = true;
    renamer.join();
    EXPECT_EQ(slots.CountBusy(), 0u);
    // Each of the four threads holds one slot at a time, and a free slot is reused before another
    // is added.
    EXPECT_LE(slots.GetSlotCount(), 4u);
}

}  // namespace
