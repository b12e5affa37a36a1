// The cameras summary and the camera page.
#include "NodePageFixture.h"

#include "CameraViewPage.h"
#include "CamerasViewPage.h"
#include "TreeIds.h"

namespace {

const std::vector<std::pair<std::string, int>> kCameraColumns = {{"CameraId", 3}, {"Attribute", 1}, {"Value", 1}};

// Lays a camera out as the database does, one row per attribute, all seven sharing the id.
// Camera(22, ...) is therefore named Door-22, and an empty port or user is a row with an empty
// value, not a missing row.
std::string Camera(int64_t id, const std::string& type, const std::string& address, const std::string& port,
                   const std::string& user, const std::string& password = "")
{
    std::vector<Row> rows;
    for (const auto& [attribute, value] : std::vector<std::pair<std::string, std::string>>{
             {"Name", "Door-" + std::to_string(id)}, {"Type", type}, {"IPAddress", address}, {"Port", port},
             {"Username", user}, {"Password", password}, {"Model", "generic"}})
        rows.push_back({{"CameraId", std::to_string(id)}, {"Attribute", attribute}, {"Value", value}});
    return Rows(rows, kCameraColumns);
}

class CameraPagesTest : public NodePageTest
{
protected:
    // Answers the query for the address pattern. A test that opens two cameras calls it twice,
    // once for each.
    void AnswerTemplate()
    {
        transport->AnswerContaining("SqlQuery", "'MANAGEURLTEMPLATE'",
                                    Rows({{{"V1", "http://%AUTHENTICATION%%IPADDRESS%/admin"}}}, {{"V1", 1}}));
    }
    void TearDown() override
    {
        // Answers a test left unused are dropped and replaced by empty results before the pages
        // leave their tabs, so whatever they still query on the way out finds no rows. The base
        // class comes last because the pages need the server and transport until then.
        transport->ClearAnswers();
        transport->Answer("SqlQuery", NoRows(), -1);
        transport->Answer("HistorySqlQuery", NoRows(), -1);
        camera.SelectTab(-1, &server, &node);
        cameras.SelectTab(-1, &server, &node);
        NodePageTest::TearDown();
    }

    CameraViewPage camera;
    CamerasViewPage cameras;
};

TEST_F(CameraPagesTest, TheAddressCarriesNoPasswordAndOnlyWebAddressesOpen)
{
    const std::string pattern = "http://%AUTHENTICATION%%IPADDRESS%/";
    struct Case
    {
        const char* address;
        const char* port;
        const char* user;
        const char* expected;
    };
    // The user brings its own @ and the port its own colon, so both vanish with an empty value. In
    // the last case the space, @ and slash become %20, %40 and %2F; left raw, the @ or the slash
    // would end the user part early and change the host.
    for (const Case& c : {Case{"10.0.0.9", "8080", "admin", "http://admin@10.0.0.9:8080/"},
                          Case{"10.0.0.9", "", "admin", "http://admin@10.0.0.9/"},
                          Case{"10.0.0.9", "", "", "http://10.0.0.9/"},
                          Case{"10.0.0.9", "", "a b@c/d", "http://a%20b%40c%2Fd@10.0.0.9/"}})
        EXPECT_EQ(CameraManagementAddress(pattern, c.address, c.port, c.user), c.expected) << c.user;
    for (const auto& [address, openable] : std::vector<std::pair<std::string, bool>>{
             {"http://10.0.0.9/", true}, {"HTTPS://cam.local:8443/x", true}, {"", false}, {"ftp://10.0.0.9/", false},
             {"javascript:alert(1)", false}, {"file:///etc/passwd", false}, {"http://", false}})
        EXPECT_EQ(IsOpenableCameraAddress(address), openable) << address;
}

TEST_F(CameraPagesTest, ConnectOpensEachCameraShownAndIsRefusedWithoutTheRight)
{
    Attach(camera, KIND_CAMERA, 0, 21);
    camera.EnterTab(0, &server, &node);
    transport->Answer("GetPermissions", "0 permissions=[\"Connect\", \"View Cameras\"]", 2);
    // This camera has a password, so the address expected below also shows that the password is
    // left out while the user name stays.
    transport->AnswerContaining("SqlQuery", "CameraId = 21", Camera(21, "Camera", "10.0.0.21", "8080", "admin", "0A0B"));
    transport->AnswerContaining("SqlQuery", "CameraId = 22", Camera(22, "Camera", "10.0.0.22", "", ""));
    AnswerTemplate();
    AnswerTemplate();
    // Set before the tab is selected, because entering the tab is what opens the address.
    prompts.ExpectDesktop("http://admin@10.0.0.21:8080/admin");
    camera.SelectTab(1, &server, &node);
    camera.FillTab(&server, &node);
    EXPECT_EQ(Column(1), (std::vector<std::string>{"http://admin@10.0.0.21:8080/admin"}));
    TREEITEMDATA other = node;
    other.Id = 22;
    prompts.ExpectDesktop("http://10.0.0.22/admin");
    // Another camera is selected while the tab stays open, so the refresh alone has to open the
    // second address. This camera has neither port nor user, which leaves the plain host.
    camera.RefreshTab(1, &server, &other);
    EXPECT_EQ(camera.GetShownAddress(), "http://10.0.0.22/admin");
    camera.SelectTab(0, &server, &other);

    // The page went back to the first tab above, so selecting this one enters it anew and asks for
    // the permissions again, now without "View Cameras".
    transport->Answer("GetPermissions", "0 permissions=[\"Connect\"]");
    prompts.ExpectBox("You do not have permission to view the camera", IDOK);
    camera.SelectTab(1, &server, &other);
    // The address of camera 22 was shown before; a refusal must clear it, not leave it standing.
    EXPECT_EQ(camera.GetShownAddress(), "");
}

TEST_F(CameraPagesTest, ConfigListsACameraWithItsModelAndAGroupByName)
{
    Attach(camera, KIND_CAMERA, 0, 21);
    transport->AnswerContaining("SqlQuery", "CameraId = 21", Camera(21, "Camera", "10.0.0.21", "8080", "admin"));
    // The manufacturer and model shown come from the capabilities table, not from the camera's own
    // rows.
    transport->AnswerContaining("SqlQuery", "CameraCapabilities",
                                Rows({{{"Attribute", "MANUFACTURER"}, {"V1", "Acme"}}, {{"Attribute", "MODEL"}, {"V1", "Eye 2"}}},
                                     {{"Attribute", 1}, {"V1", 1}}));
    camera.EnterTab(0, &server, &node);
    camera.FillTab(&server, &node);
    ExpectGolden("views", "camera-config", DumpList(view.GetMainList()));
    // The same id now answers as a group, and filling again without re-entering the tab must pick
    // up the change. A group has no address or model to list, so the heading and the name remain.
    transport->AnswerContaining("SqlQuery", "CameraId = 21", Camera(21, "Group", "", "", ""));
    camera.FillTab(&server, &node);
    EXPECT_EQ(Column(0), (std::vector<std::string>{"Camera Configuration", "Camera Name"}));
}

TEST_F(CameraPagesTest, TheSummaryCountsBothKindsInOneStatementAndItsLogSortsByNameDescendingFirst)
{
    Attach(cameras, KIND_DISPLAY_SERVERS_FOLDER, SUB_CAMERAS_FOLDER, 0);
    transport->AnswerContaining("SqlQuery", "cameracount",
                                Rows({{{"cameracount", "3"}, {"cameragroupcount", "1"}}}, {{"cameracount", 3}, {"cameragroupcount", 3}}));
    // Forgets the calls made while attaching, so the count below covers just entering and filling
    // the summary.
    transport->ClearCalls();
    cameras.EnterTab(0, &server, &node);
    EXPECT_EQ(cameras.GetRefreshInterval(), 15000u);
    cameras.FillTab(&server, &node);
    // The first value is the blank beside the heading, followed by 3 cameras and 1 group.
    EXPECT_EQ(Column(1), (std::vector<std::string>{" ", "3", "1"}));
    const auto queries = Filtered(transport->Calls(), {"SqlQuery"});
    // Both counts must come from a single statement; two separate ones could see different states
    // of the database and disagree.
    ASSERT_EQ(queries.size(), 1u);
    EXPECT_NE(queries[0].find("cameragroupcount"), std::string::npos) << queries[0];

    transport->Answer("HistorySqlQuery", NoRows(), -1);
    cameras.SelectTab(1, &server, &node);
    EXPECT_EQ(cameras.GetRefreshInterval(), 5000u);
    cameras.FillTab(&server, &node);
    // Cleared after the first fill, so the history queries examined below stem from the click and
    // the refill after it.
    transport->ClearCalls();
    // The first click on the name column is expected to sort descending, as the ORDER BY checked
    // at the end shows.
    cameras.OnColumnClick(0);
    cameras.FillTab(&server, &node);
    const auto history = Filtered(transport->Calls(), {"HistorySqlQuery"});
    ASSERT_FALSE(history.empty());
    // The log has to be limited to camera events, or those of other object types would appear on
    // this page.
    EXPECT_NE(history.back().find("[objecttype]='camera'"), std::string::npos) << history.back();
    const std::string rows = view.GetEventLogList().GetQuery().GetSql();
    EXPECT_NE(rows.find("ORDER BY [ObjectName] desc"), std::string::npos) << rows;
}

} // namespace
