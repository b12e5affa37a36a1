/*
 * Checks how a monitor session answers camera, overlay and camera tree frames (codes 55, 56 and
 * 57) and how it works out the screen size for an overlay's group. The fixture fills the tables,
 * rebuilds the server's group trees from them and adds terminal 7; each test then opens
 * Session(7), or Session(-1) for a terminal that was not identified. Requests go through Exchange,
 * whose empty result means that no reply came, and status reports are judged by the rows they
 * leave. Payloads are lists of name=value lines, read back with CPropertyList.
 */
#include "MonitorHandlerFixture.h"

#include "GroupTrees.h"
#include "PropertyList.h"

#include <gtest/gtest.h>

namespace {

using namespace monitor_tests;

class MonitorSessionCameras : public MonitorHandlerTest
{
protected:
    void SetUp() override
    {
        MonitorHandlerTest::SetUp();
        AddTerminal(7, "Press 7", "00:1a:2b:00:00:07");
        AddCamera(100, 0, "Yard", "Group");
        AddCamera(5, 100, "Gate", "Camera");
        AddCamera(7, 100, "Dock", "Camera");
        AddCamera(8, 0, "Roof", "Camera");
        // Camera 9 stands in the tree but has no attribute rows, which the request and tree tests
        // use as the case of a camera without a description.
        Exec("Insert into CameraTree (CameraId, ParentId) values (9, 0)");
        // The trees are built from the rows selected here, so the camera tree must be complete
        // before this call.
        GetServerGroupTrees().Rebuild(Select("Select * from Tree"), Select("Select * from UserTree"),
                                      Select("Select * from CameraTree"));
        Exec("Insert into TerminalServerGroups (id, Name, GroupType) values (30, 'Office', 'RDP'), (31, 'Plant', 'RDP')");
        // Overlay 20 names the group 100, and through it cameras 5 and 7; overlay 21 has a name
        // but no cameras.
        Exec("Insert into Overlays (OverlayId, Attribute, Value) values (20, 'Cameras', '100'), (21, 'Name', 'bare')");
    }
    void AddCamera(int64_t id, int64_t parent, const std::string& name, const std::string& type)
    {
        const std::string key = std::to_string(id);
        Exec("Insert into CameraTree (CameraId, ParentId) values (" + key + ", " + std::to_string(parent) + ")");
        Exec("Insert into Cameras (CameraId, Attribute, Value) values (" + key + ", 'Name', '" + name + "'), (" + key +
             ", 'Type', '" + type + "'), (" + key + ", 'IPAddress', '10.1.0." + key + "')");
    }
    // Replaces what an earlier case set for terminal 7, but keeps Name and MAC, which belong to
    // the terminal itself and not to a case.
    void SetAttributes(const std::vector<std::pair<std::string, std::string>>& attributes)
    {
        Exec("Delete from Terminals where TerminalId = 7 and Attribute not in ('Name', 'MAC')");
        for (const auto& [name, value] : attributes)
            Exec("Insert into Terminals (TerminalId, Attribute, Value) values (7, '" + name + "', '" + value + "')");
    }
    // The camera ids that the answer describes, in position order.
    static std::string DescribedCameras(const std::string& answer)
    {
        const CPropertyList items(answer, '\n');
        std::string ids;
        // Positions count from 1 and the first missing one ends the list, so cam1_id=5 and
        // cam2_id=7 give "5;7", while anything after a gap would not be seen.
        for (int position = 1; items.FindProperty("cam" + std::to_string(position) + "_id") >= 0; ++position)
            ids += (ids.empty() ? "" : ";") + items.GetProperty("cam" + std::to_string(position) + "_id");
        return ids;
    }
    std::string StatusRows(const char* table)
    {
        // The inner query sorts by property, which makes the joined text comparable whatever order
        // the rows were written in.
        return Value(std::string("Select group_concat(Property || '=' || Value) from (Select * from ") + table +
                     " order by Property)");
    }
};

TEST_F(MonitorSessionCameras, CameraRequestsDescribeTheCamerasAnOverlayMayShow)
{
    CTerminalMonitorThread& session = Session(7);
    struct Case
    {
        std::string request;
        int flags;
        std::string cameras;
        std::string ovl;  // the overlay item echoed, "" without
    };
    // Flags 6 marks a request that is met in full, 74 one that is not. The cameras are still
    // described with 74 if they have rows: "5;8" lists both, although 8 is outside the overlay's
    // group, and "5;9" lists 5. A repeated id is described once, and the group 100 may itself be
    // asked for.
    const std::vector<Case> cases = {
        {"cmd=1\ncam_id=5;5;7", 6, "5;7", ""},
        {"cmd=1\novl_id=20\ncam_id=5;7", 6, "5;7", "20"},
        {"cmd=1\novl_id=20\ncam_id=100", 6, "100", "20"},
        {"cmd=1\novl_id=20\ncam_id=5;8", 74, "5;8", "20"},   // 8 lies outside the overlay's group
        {"cmd=1\novl_id=21\ncam_id=5", 74, "5", "21"},       // the overlay names no cameras
        {"cmd=1\ncam_id=5;9", 74, "5", ""},                  // 9 has no rows
        {"cmd=1", 74, "", ""},
    };
    for (const Case& c : cases)
    {
        const std::optional<MonitorReply> reply = Exchange(session, 55, 1, c.request);
        ASSERT_TRUE(reply) << c.request;
        EXPECT_EQ(reply->flags, c.flags) << c.request;
        const CPropertyList items(reply->payload, '\n');
        // The item names are checked by position too: "cmd" has to be the first line of the
        // answer.
        EXPECT_EQ(items.GetName(0), "cmd");
        EXPECT_EQ(items.GetProperty("ovl_id"), c.ovl) << c.request;
        EXPECT_EQ(DescribedCameras(reply->payload), c.cameras) << c.request;
    }
    // The same code and flags with cmd=3 get no reply; that command is used for status reports,
    // sent with flags 2.
    EXPECT_FALSE(Exchange(session, 55, 1, "cmd=3\ncam_id=5"));

    // An unidentified session learns nothing of the cameras.
    CTerminalMonitorThread& unknown = Session(-1);
    const std::optional<MonitorReply> refused = Exchange(unknown, 55, 1, "cmd=1\ncam_id=5");
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->flags, 74);
    EXPECT_EQ(DescribedCameras(refused->payload), "");
}

TEST_F(MonitorSessionCameras, StatusReportsReplaceTheirRows)
{
    CTerminalMonitorThread& session = Session(7);
    // The report is sent twice on purpose: if rows were added and not replaced, each property
    // would show up double below.
    for (int i = 0; i < 2; ++i) EXPECT_FALSE(Exchange(session, 55, 2, "cmd=3\ncam_id=3\nstate=playing\nfps=25"));
    EXPECT_EQ(StatusRows("CameraStatus"), "fps=25,state=playing");
    EXPECT_EQ(Value("Select group_concat(distinct TerminalId || '/' || CameraId) from CameraStatus"), "7/3");
    // Replacement goes by property: this report has no fps, so fps=25 survives and only the state
    // changes. The next two reports change nothing, one for want of a cam_id and the other because
    // of its cmd=1.
    Send(session, 55, 2, "cmd=3\ncam_id=3\nstate=stopped");
    Send(session, 55, 2, "cmd=3\nstate=lost");
    Send(session, 55, 2, "cmd=1\ncam_id=3\nstate=lost");
    EXPECT_EQ(StatusRows("CameraStatus"), "fps=25,state=stopped");

    EXPECT_FALSE(Exchange(session, 56, 2, "cmd=53\novl_id=20\nvisible=1"));
    // Neither cmd=52 with flags 2 nor cmd=53 with flags 1 stores a status, so "visible=1" remains
    // the single row.
    Send(session, 56, 2, "cmd=52\novl_id=20\nshown=1");
    EXPECT_FALSE(Exchange(session, 56, 1, "cmd=53\novl_id=20\nhidden=1"));
    EXPECT_EQ(StatusRows("OverlayStatus"), "visible=1");

    CTerminalMonitorThread& unknown = Session(-1);
    // Id 4 is used nowhere else in this test, so a count of 0 proves that the unidentified session
    // wrote nothing.
    Send(unknown, 55, 2, "cmd=3\ncam_id=4\nstate=playing");
    Send(unknown, 56, 2, "cmd=53\novl_id=4\nvisible=0");
    EXPECT_EQ(Value("Select count(*) from CameraStatus where CameraId = 4"), "0");
    EXPECT_EQ(Value("Select count(*) from OverlayStatus where OverlayId = 4"), "0");
}

TEST_F(MonitorSessionCameras, OverlaysAreSizedByTheScreenThatShowsTheirGroup)
{
    // Overlay 20 is owned by group 30, which SetUp created; group 99 has no row in
    // TerminalServerGroups, and overlay 23 gets no owner.
    Exec("Insert into OverlayOwner (OverlayId, GroupId) values (20, 30), (22, 99)");
    Exec("Insert into Users (UserId, Attribute, Value) values (5, 'Name', 'anna'), (5, 'TerminalServerGroup', '30')");
    struct Case
    {
        std::string name;
        std::vector<std::pair<std::string, std::string>> attributes;
        std::vector<std::pair<std::string, std::string>> overrides;
        int result;
        int width;
        int height;
        std::string user = {};
    };
    // A single monitor takes the leading "1024x768" of its VideoMode. With several screens the one
    // whose list holds group 30 counts: "31;30" on screen 2 gives 1280 by 1024. An override wins
    // only if both sides are usable, so WIDTH 640 with HEIGHT 0 falls back to 800 by 600 as a
    // whole. In the last case no listed screen has group 30, but it is anna's own group, so the
    // main screen 2 supplies the size.
    const std::vector<Case> cases = {
        {"one monitor", {{"NumberOfMonitors", "1"}, {"VideoMode", "1024x768 60Hz 16M Colors"}}, {}, 0, 1024, 768},
        {"second screen",
         {{"NumberOfMonitors", "2"}, {"NumberOfScreens", "2"}, {"Screen1_ServerGroups", "31"},
          {"Screen2_ServerGroups", "31;30"}, {"Screen2_Width", "1280"}, {"Screen2_Height", "1024"}},
         {},
         0,
         1280,
         1024},
        {"whole display", {{"NumberOfMonitors", "2"}, {"NumberOfScreens", "0"}, {"VideoMode", "FullScreen"}}, {}, -1, 0, 0},
        {"height 0 ignored",
         {{"NumberOfMonitors", "1"}, {"VideoMode", "800x600"}},
         {{"WIDTH", "640"}, {"HEIGHT", "0"}},
         0,
         800,
         600},
        {"override", {{"NumberOfMonitors", "2"}}, {{"WIDTH", "800"}, {"HEIGHT", "600"}}, 0, 800, 600},
        {"the user's group",
         {{"NumberOfMonitors", "2"}, {"NumberOfScreens", "1"}, {"Screen1_ServerGroups", "31"}, {"SentrelMainScreen", "2"},
          {"Screen2_Width", "1920"}, {"Screen2_Height", "1080"}},
         {},
         0,
         1920,
         1080,
         "anna"},
    };
    for (const Case& c : cases)
    {
        // Attributes and overrides are written before the session is obtained, so the result does
        // not depend on when the session reads them.
        SetAttributes(c.attributes);
        Exec("Delete from ConfigurationOverride");
        for (const auto& [attribute, value] : c.overrides)
            Exec("Insert into ConfigurationOverride (ObjectId, ObjectType, OverrideObjectType, OverrideObjectId, "
                 "Attribute, Value) values (7, 'Terminal', 'TerminalServerGroup', 30, '" +
                 attribute + "', '" + value + "')");
        CTerminalMonitorThread& session = Session(7);
        if (!c.user.empty()) session.SetCurrentUser(c.user);
        int width = 0;
        int height = 0;
        EXPECT_EQ(session.GetGroupDisplaySize(30, width, height), c.result) << c.name;
        // After a result of -1 the width and height carry no meaning and are not compared.
        if (c.result != 0) continue;
        EXPECT_EQ(width, c.width) << c.name;
        EXPECT_EQ(height, c.height) << c.name;
    }

    // Brings back a plain single monitor, so that the size of the display can't be the reason for
    // a refusal below. The last case left no override behind.
    SetAttributes({{"NumberOfMonitors", "1"}, {"VideoMode", "1024x768"}});
    CTerminalMonitorThread& session = Session(7);
    const std::optional<MonitorReply> shown = Exchange(session, 56, 1, "cmd=52\novl_id=20");
    ASSERT_TRUE(shown);
    const CPropertyList items(shown->payload, '\n');
    EXPECT_EQ(items.GetName(0), "cmd");
    EXPECT_EQ(items.GetValue(0), "52");
    EXPECT_EQ(items.GetProperty("ovl_id"), "20");
    // Overlay 22's owner is no display client; overlay 23 has none.
    for (const char* request : {"cmd=52\novl_id=22", "cmd=52\novl_id=23"})
    {
        const std::optional<MonitorReply> refused = Exchange(session, 56, 1, request);
        ASSERT_TRUE(refused);
        EXPECT_EQ(refused->flags, 10) << request;
    }
}

TEST_F(MonitorSessionCameras, CameraTreeLevels)
{
    CTerminalMonitorThread& session = Session(7);
    struct Case
    {
        std::string request;
        std::string answer;
    };
    // Without a second line the children of the given id are listed, and id 0 stands for the top
    // level. "peers" includes the camera itself, "Name=Gate" filters the result, and camera 9
    // comes out as "9:;" because it has neither name nor type. The order of the lines is part of
    // the comparison.
    const std::vector<Case> cases = {
        {"C\n0", "C\n100:Yard;Group\n9:;\n8:Roof;Camera"},
        {"C\n5\npeers", "C\n7:Dock;Camera\n5:Gate;Camera"},
        {"C\n100\nchildren\nName=Gate", "C\n5:Gate;Camera"},
    };
    for (const Case& c : cases)
    {
        const std::optional<MonitorReply> reply = Exchange(session, 57, 1, c.request);
        ASSERT_TRUE(reply) << c.request;
        EXPECT_EQ(reply->flags, 2) << c.request;
        EXPECT_EQ(reply->payload, c.answer) << c.request;
    }
    // A request without an id is not answered with an error frame; the exception leaves the
    // handler and reaches the caller.
    EXPECT_ANY_THROW(Send(session, 57, 1, "C"));
}

}  // namespace
