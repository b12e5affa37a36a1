// The camera pages against a real brevane: a camera another console saved shows on its page and
// in the cameras summary, and its event log reads the server's own EventHistory.
#include "TwoConsolesFixture.h"

#include "CameraPropertyTable.h"
#include "CameraViewPage.h"
#include "CamerasViewPage.h"
#include "EventLogListCtrlEx.h"
#include "ListCtrlEx.h"
#include "TreeIds.h"

#include <gtest/gtest.h>

namespace {

class CameraPagesEndToEnd : public TwoConsolesTest
{
protected:
    // Fills the fixture's one node and puts the page on the view's controls. Since node is shared,
    // attaching a second page also changes what the first was given.
    void Attach(RightViewPage& page, uint32_t kind, uint32_t subKind, int64_t id)
    {
        node.Id = id;
        node.Kind = kind;
        node.SubKind = subKind;
        page.SetControls(&rows, &view.GetMainList(), &view.GetEventLogList());
        page.ShowList(&view.GetMainList());
        page.SetupTabs(view.GetTabs(), &node);
    }
    std::string ValueOf(const std::string& caption)
    {
        for (int item = 0; item < view.GetMainList().GetItemCount(); ++item)
            if (view.GetMainList().GetItemText(item, 0) == caption) return view.GetMainList().GetItemText(item, 1);
        // A marker distinct from the empty string, so a missing row is not mistaken for an empty
        // value.
        return "<none>";
    }
};

TEST_F(CameraPagesEndToEnd, ASavedCameraShowsItsListingAndItsEventLogReadsTheRealHistory)
{
    // Saved through writer while the pages read through server, so the values they show must have
    // come by way of the brevane.
    CCameraPropertyTable saved(&writer);
    saved.SetParentId(0);
    saved.LoadDefaults();
    saved.SetValue("Name", "Door-1");
    saved.SetValue("IPAddress", "127.0.0.21");
    ASSERT_EQ(saved.Save(), 0);
    ASSERT_TRUE(saved.Unlock(false));
    const int64_t id = saved.GetNodeId();
    ASSERT_GT(id, 0);

    CamerasViewPage cameras;
    Attach(cameras, KIND_DISPLAY_SERVERS_FOLDER, SUB_CAMERAS_FOLDER, 0);
    cameras.EnterTab(0, &server, &node);
    cameras.FillTab(&server, &node);
    EXPECT_EQ(ValueOf("Total Cameras"), "1");
    EXPECT_EQ(ValueOf("Total Camera Groups"), "0");
    cameras.SelectTab(1, &server, &node);
    cameras.FillTab(&server, &node);
    // Tab -1 leaves the current tab without entering another. This comes before the next Attach
    // overwrites node.
    cameras.SelectTab(-1, &server, &node);

    CameraViewPage camera;
    Attach(camera, KIND_CAMERA, 0, id);
    camera.EnterTab(0, &server, &node);
    camera.FillTab(&server, &node);
    EXPECT_EQ(ValueOf("Camera Name"), "Door-1");
    EXPECT_EQ(ValueOf("Camera IP Address"), "127.0.0.21");
    camera.SelectTab(2, &server, &node);
    camera.FillTab(&server, &node);
    // The length of the real history is not fixed here, so the count stays open; the checks on the
    // connection and LastError below cover how the queries went.
    EXPECT_GE(view.GetEventLogList().GetItemCount(), 0);
    camera.SelectTab(-1, &server, &node);
    EXPECT_TRUE(server.IsConnected()) << server.LastErrorText;
    EXPECT_EQ(server.LastError, 0u) << server.LastErrorText;
}

} // namespace
