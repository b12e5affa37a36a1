#include "GroupTrees.h"
#include "ProceduresFixture.h"

namespace {

class CamerasTest : public ProceduresFixture
{
protected:
    // Group 1 holds group 2 (holding camera 3) and camera 4; group 5 is empty; 6 is typed
    // "camera" in the wrong case; camera 7 has no place in the tree.
    void BuildCameras()
    {
        Sql("INSERT INTO Cameras (CameraId, Attribute, Value) VALUES (1, 'Type', 'Group'), (2, 'Type', 'Group'),"
            " (3, 'Type', 'Camera'), (4, 'Type', 'Camera'), (5, 'Type', 'Group'), (6, 'Type', 'camera'),"
            " (7, 'Type', 'Camera'), (3, 'Name', 'Gate')");
        Sql("INSERT INTO CameraTree (CameraId, ParentId) VALUES (1, 0), (2, 1), (4, 1), (3, 2), (5, 0), (6, 0)");
        GetServerGroupTrees().Rebuild(CDataTable(), CDataTable(), Rows("Select * from cameratree"));
    }

    std::string Pick(int64_t id)
    {
        CDataTable input;
        input.SetInt64At(input.AddRows(1), input.AddColumn("ParentId", 3), id);
        const Lines answer = Dump(RunAs(kNobody, "PickInitialCamera", input, TextTable({"old", "1"})));
        EXPECT_EQ(answer.size(), 2u);
        EXPECT_EQ(answer[0], "CameraId");
        return answer.back();
    }

    std::string InitialCamera()
    {
        const CDataTable overlay = RunAs(kNobody, "OverlayDefaults", CDataTable());
        return overlay.LookupStringByString("Attribute", "InitialCamera", "Value");
    }
};

TEST_F(CamerasTest, InitialCameraIsTheCameraOrTheFirstBelowTheGroup)
{
    BuildCameras();
    const std::pair<int64_t, const char*> cases[] = {
        {0, "3"},   // the whole tree: pre-order reaches the nested camera first
        {-5, "3"},
        {1, "3"},   // a camera in a nested group comes before a later sibling camera
        {2, "3"},
        {4, "4"},   // a camera is its own choice
        {7, "7"},   // even without a place in the tree
        {5, "-1"},  // a group without cameras
        {6, "-1"},  // "camera" is not a camera
        {99, "-1"}, // neither a known kind nor a node
    };
    for (const auto& [id, expected] : cases) EXPECT_EQ(Pick(id), expected) << id;
}

TEST_F(CamerasTest, OverlayDefaultsNameAConfiguredCamera)
{
    EXPECT_EQ(Pick(0), "-1");
    EXPECT_EQ(InitialCamera(), "0");
    BuildCameras();
    const std::string chosen = InitialCamera();
    EXPECT_TRUE(chosen == "3" || chosen == "4") << chosen << " must be typed Camera and have a tree row";
}

}  // namespace
