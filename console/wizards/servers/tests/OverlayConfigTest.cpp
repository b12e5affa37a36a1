/*
 * Tests how the overlay set of a display client is edited in memory, saved, copied and merged,
 * without a wizard. Overlays 11 and 12 are loaded as the stored state, while new ones carry
 * negative ids until an insert reply gives them a real one. A save inserts the owner rows first
 * and writes the attribute rows under the ids it received, and the tests follow this through the
 * recorded calls. Several cases depend on the order in which the replies are queued.
 */
#include "GoldenDump.h"
#include "OverlayConfig.h"
#include "ServersFixture.h"

#include <algorithm>

namespace {

using OverlayConfigTest = ServersTest;

std::string Joined(const std::vector<std::string>& calls)
{
    std::string text;
    for (const std::string& call : calls) text += call + "\n";
    return text;
}

// New overlays get the ids -1, -2 and -3 and a name from the number already present, so the third
// is "Overlay_2". The replies 101 to 103 go to the inserts in the same order. Attribute names are
// found regardless of case, as the lookup of "custom" shows.
TEST_F(OverlayConfigTest, NewOverlaysAreSavedUnderTheirIdsAndUnlockedAndCountZeroDeletesTheOldOnes)
{
    COverlayConfig overlays(&server);
    LoadTwoOverlays(overlays);
    overlays.SetOverlayCount(0);
    transport.Answer("execute", ExecReply(OverlayDefaults()));
    for (bool custom : {false, true, false}) overlays.AddOverlay(-1, custom);
    EXPECT_EQ(overlays.GetAttribute(-2, "custom"), "YES");
    EXPECT_EQ(overlays.GetAttribute(-3, "Name"), "Overlay_2");
    for (int64_t id : {101, 102, 103}) transport.Answer("SqlQuery", NewIdReply(id));
    transport.Answer("SqlQueries", "0 retcode=0", -1);
    transport.Answer("SqlQuery", "0 retcode=0", -1);
    transport.ClearCalls();
    EXPECT_TRUE(overlays.Save());
    ExpectGolden("wizards/servers", "OverlaysSave.txt", Joined(transport.Calls()));
}

TEST_F(OverlayConfigTest, AFailedInsertEndsTheSaveBeforeAnyAttributeRow)
{
    COverlayConfig overlays(&server);
    LoadTwoOverlays(overlays);
    transport.Answer("execute", ExecReply(OverlayDefaults()));
    overlays.AddOverlay(-1, false);
    // A reply without a row brings no id and counts as a failed insert. The save stops after that
    // one call, and the overlay keeps its temporary id -1 so that it can be saved again.
    transport.Answer("SqlQuery", RowsReply(Table({"id:int"}, {})));
    transport.ClearCalls();
    EXPECT_FALSE(overlays.Save());
    EXPECT_EQ(transport.Calls().size(), 1u);
    EXPECT_EQ(overlays.GetAttribute(-1, "Name"), "Overlay_2");
}

// The first insert gets id 101 and the second fails, so the third call must release the lock on
// 101. A retry must not insert 101 again, since its owner row is already stored.
TEST_F(OverlayConfigTest, AFailedInsertReleasesTheEarlierLocksAndTheRetryInsertsOnlyTheMissingOverlay)
{
    COverlayConfig overlays(&server);
    LoadTwoOverlays(overlays);
    overlays.SetOverlayCount(0);
    transport.Answer("execute", ExecReply(OverlayDefaults()));
    overlays.AddOverlay(-1, false);
    overlays.AddOverlay(-1, true);
    transport.Answer("SqlQuery", NewIdReply(101));
    transport.Answer("SqlQuery", RowsReply(Table({"id:int"}, {})));
    transport.Answer("SqlQuery", "0 retcode=0");
    transport.ClearCalls();
    EXPECT_FALSE(overlays.Save());
    ASSERT_EQ(transport.Calls().size(), 3u);
    EXPECT_EQ(transport.Calls()[2], "SqlQuery(\"DELETE FROM Locks WHERE [table]='Overlays' AND [object]=101 AND "
                                    "[LockedBy]=7\", 0, 0)");

    transport.Answer("SqlQuery", NewIdReply(102));
    transport.Answer("SqlQueries", "0 retcode=0", -1);
    transport.Answer("SqlQuery", "0 retcode=0", -1);
    transport.ClearCalls();
    EXPECT_TRUE(overlays.Save());
    const std::vector<std::string> calls = transport.Calls();
    // Exactly one owner insert may appear in the retry, the one for the overlay still missing.
    EXPECT_EQ(std::count_if(calls.begin(), calls.end(),
                            [](const std::string& call) { return call.find("insert into OverlayOwner") != std::string::npos; }),
              1);
    const std::string all = Joined(calls);
    // The attributes of 101 were not written in the failed round and must follow now, together
    // with those of 102. Just the lock on 102 is released here, as the one on 101 went earlier.
    for (const char* row : {"VALUES (101,'Name','Overlay_0')", "VALUES (102,'Name','Overlay_1')",
                            "VALUES (102,'Custom','YES')", "[object]=102 AND"})
        EXPECT_NE(all.find(row), std::string::npos) << row;
    EXPECT_EQ(all.find("[object]=101 AND"), std::string::npos);
    EXPECT_EQ(overlays.GetOverlayCount(), 2);
}

TEST_F(OverlayConfigTest, AnOverlayThatWasNeverSavedLeavesNothingToDelete)
{
    COverlayConfig overlays(&server);
    LoadTwoOverlays(overlays);
    transport.Answer("execute", ExecReply(OverlayDefaults()));
    // AddOverlay returns the temporary id, which DeleteOverlay takes straight away. The server
    // never knew this overlay and the two loaded ones are unchanged, so the save sends nothing.
    overlays.DeleteOverlay(overlays.AddOverlay(5, true));
    transport.ClearCalls();
    EXPECT_TRUE(overlays.Save());
    EXPECT_EQ(transport.Calls(), std::vector<std::string>{});
}

TEST_F(OverlayConfigTest, NamesMustDifferWithCase)
{
    COverlayConfig overlays(&server);
    LoadTwoOverlays(overlays);
    std::string message;
    // "NORTH" and "North" count as different names. The message stays empty for a unique name and
    // is set once the two are spelled the same.
    overlays.SetAttribute(12, "Name", "NORTH");
    EXPECT_TRUE(overlays.IsNameUnique(12, message));
    EXPECT_TRUE(message.empty());
    overlays.SetAttribute(12, "Name", "North");
    EXPECT_FALSE(overlays.IsNameUnique(11, message));
    EXPECT_EQ(message, "Duplicate Overlay Name");
}

// Each step moves or replaces rows after overlay 12 was read; the next read sees the rows as they are.
TEST_F(OverlayConfigTest, ReadsAfterRowsMoveSeeTheRowsAsTheyAre)
{
    transport.Answer("execute", ExecReply(OverlayDefaults()), -1);
    const std::vector<std::pair<const char*, std::function<void(COverlayConfig&)>>> steps{
        {"DeleteOverlay", [](COverlayConfig& o) { o.DeleteOverlay(11); }},
        {"SetOverlayCount", [](COverlayConfig& o) { o.SetOverlayCount(3); o.DeleteOverlay(11); }},
        {"CopyFrom", [this](COverlayConfig& o) {
             COverlayConfig other(&server);
             LoadTwoOverlays(other);
             other.SetAttribute(12, "Name", "East");
             other.DeleteOverlay(11);
             o.CopyFrom(5, other);
         }},
        {"MergeFrom", [this](COverlayConfig& o) {
             COverlayConfig edit(&server);
             edit.CopyFrom(5, o);
             // The edit works on a copy, so the deletion of 11 and the new name reach the original
             // set through MergeFrom.
             edit.DeleteOverlay(11);
             edit.SetAttribute(12, "Name", "East");
             o.MergeFrom(edit);
         }},
    };
    for (const auto& [name, step] : steps) {
        COverlayConfig overlays(&server);
        LoadTwoOverlays(overlays);
        // This read comes first on purpose: overlay 12 is then at index 1, and a row position
        // remembered from it would be wrong after the step.
        ASSERT_EQ(overlays.GetAttribute(12, "Custom"), "YES");
        step(overlays);
        // The copy and merge steps bring the name "East" from the other set; the first two steps
        // leave 12 with its loaded name "South".
        const std::string expected = std::string(name) == "CopyFrom" || std::string(name) == "MergeFrom" ? "East" : "South";
        EXPECT_EQ(overlays.GetAttribute(12, "Name"), expected) << name;
        EXPECT_EQ(overlays.GetAttribute(12, "Custom"), "YES") << name;
        // With 11 gone, 12 has moved from index 1 to 0.
        EXPECT_EQ(overlays.IndexOfOverlay(12), 0) << name;
    }
}

TEST_F(OverlayConfigTest, PickInitialCameraSendsTheGroupAndReadsTheFirstCell)
{
    COverlayConfig overlays(&server);
    transport.Answer("execute", ExecReply(Table({"CameraId:int"}, {{"77"}})));
    EXPECT_EQ(overlays.PickInitialCamera(4), 77);
    // An empty result gives -1, which cannot be mistaken for a camera id.
    transport.Answer("execute", ExecReply(Table({"CameraId:int"}, {})));
    EXPECT_EQ(overlays.PickInitialCamera(0), -1);
}

} // namespace
