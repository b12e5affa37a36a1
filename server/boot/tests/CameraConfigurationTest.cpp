/*
 * Checks the lines that AddCameraConfiguration and AddOverlayConfiguration append to a
 * CPropertyList for cameras and overlays held in a scratch database. SetUp puts a small camera
 * tree on top of the base fixture's rows, and the tests add overlays or change camera rows before
 * they call the builders. Where a whole list is compared, the order of the lines counts as much as
 * their text. Camera lines recur inside the overlay output, so a change to the seeded cameras
 * shifts the expectations of both.
 */
#include "CameraConfiguration.h"
#include "ConfigurationFixture.h"
#include "PropertyList.h"
#include "ScrambledPassword.h"

#include <gtest/gtest.h>

namespace {

class CameraConfigurationTest : public ConfigurationFixture
{
protected:
    void SetUp() override
    {
        ConfigurationFixture::SetUp();
        // Cameras 5 and 7 hang below node 1 and 8 sits at the root, hence the expected names
        // Plant\Dock and Plant\Gate but a plain Yard.
        Exec("Insert into CameraTree (CameraId, ParentId) values (1, 0), (5, 1), (7, 1), (8, 0)");
        // PROTOCOL and URLTEMPLATE carry their text in V1. For an option, V2 is the pattern whose
        // %s gives way to the camera's value, and URLSTRING in V3 has that value percent-encoded:
        // "a b&c" becomes text=a%20b%26c. The odd row shows that %n and %x pass through as they
        // are, so "v" yields v%n%x.
        Exec("Insert into CameraCapabilities (Model, Attribute, V1, V2, V3) values "
             "('generic', 'Name', '', '', ''), ('generic', 'Model', '', '', ''), ('generic', 'IPAddress', '', '', ''), "
             "('generic', 'Port', '', '', ''), ('generic', 'Username', '', '', ''), "
             "('generic', 'Password', '', '', ''), ('generic', 'IncludeOptions', '', '', ''), "
             "('generic', 'CustomURL', '', '', ''), ('generic', 'Type', '', '', ''), "
             "('generic', 'PROTOCOL', 'rtsp', '', ''), "
             "('generic', 'URLTEMPLATE', 'rtsp://%AUTHENTICATION%%IPADDRESS%/live', '', ''), "
             "('Axe', 'PROTOCOL', 'http', '', ''), ('Axe', 'ALLOW_CUSTOM_URL', 'YES', '', ''), "
             "('Axe', 'URLTEMPLATE', 'http://%AUTHENTICATION%%IPADDRESS%/mjpg', '', ''), "
             "('Axe', 'fps', '', 'fps=%s', ''), ('Axe', 'text', '', 'text=%s', 'URLSTRING'), "
             "('Axe', 'odd', '', '%s%n%x', '')");
        // The Password row holds the scrambled form while the expected URL shows the plain text,
        // blank included, so the builder has to unscramble it.
        CScrambledPassword password;
        password.SetPlain("pa ss");
        Camera(1, {{"Name", "Plant"}, {"Type", "Group"}});
        // The blanks round the user name are trimmed, and "unlisted" has no capability row and
        // stays out of the URL. The empty CustomURL leaves the template in use, but its row must
        // exist because a later update changes it in place.
        Camera(5, {{"Name", "Dock"}, {"Type", "Camera"}, {"Model", "Axe"}, {"IPAddress", "10.3.0.5"}, {"Port", "8080"},
                   {"Username", "  op  "}, {"Password", password.GetScrambled()}, {"IncludeOptions", "YES"},
                   {"fps", "15"}, {"text", "a b&c"}, {"CustomURL", ""}, {"odd", "v"}, {"unlisted", "z"}});
        // Without a Model the generic rows supply the protocol and template, and a user name of
        // one blank counts as no credentials.
        Camera(7, {{"Name", "Gate"}, {"Type", "Camera"}, {"IPAddress", "10.3.0.7"}, {"Username", " "}});
        // With no IPAddress row the template comes out with its placeholders unfilled.
        Camera(8, {{"Name", "Yard"}, {"Type", "Camera"}, {"IncludeOptions", "yes"}});
        // The base SetUp built the trees with an empty camera table, so they are built again now
        // that the CameraTree rows exist.
        GetServerGroupTrees().Rebuild(Select("select * from tree"), CDataTable(), Select("select * from cameratree"));
    }
    // Values go between single quotes unchanged, so an apostrophe in one must be passed doubled.
    void Camera(int64_t id, std::initializer_list<std::pair<std::string, std::string>> rows)
    {
        for (const auto& [attribute, value] : rows)
            Exec("Insert into Cameras (CameraId, Attribute, Value) values (" + std::to_string(id) + ", '" + attribute +
                 "', '" + value + "')");
    }
    // The owner row is written even when rows is empty, which gives an overlay with a group but no
    // attributes. Ids 40 to 42 already have owner rows from the base fixture.
    void Overlay(int64_t id, int64_t group, std::initializer_list<std::pair<std::string, std::string>> rows)
    {
        Exec("Insert into OverlayOwner (OverlayId, GroupId) values (" + std::to_string(id) + ", " +
             std::to_string(group) + ")");
        for (const auto& [attribute, value] : rows)
            Exec("Insert into Overlays (OverlayId, Attribute, Value) values (" + std::to_string(id) + ", '" +
                 attribute + "', '" + value + "')");
    }
    static std::vector<std::string> Items(const CPropertyList& list) { return {list.begin(), list.end()}; }
};

TEST_F(CameraConfigurationTest, CamerasDescribeThemselvesWithTheirModelsUrl)
{
    const struct
    {
        int64_t id;
        std::vector<std::string> items;
    } cases[] = {
        {5,
         {"cam2_id=5", "cam2_name=Plant\\Dock", "cam2_protocol=http",
          "cam2_url=http://op:pa ss@10.3.0.5:8080/mjpg?fps=15&text=a%20b%26c&v%n%x"}},
        {7, {"cam2_id=7", "cam2_name=Plant\\Gate", "cam2_protocol=rtsp", "cam2_url=rtsp://10.3.0.7/live"}},
        {8, {"cam2_id=8", "cam2_name=Yard", "cam2_protocol=rtsp", "cam2_url=rtsp://%AUTHENTICATION%%IPADDRESS%/live"}},
    };
    for (const auto& c : cases)
    {
        CPropertyList items;
        // The 2 only numbers the cam2_ prefix; it is independent of the camera's id.
        EXPECT_TRUE(AddCameraConfiguration(config, c.id, 2, items, nullptr));
        EXPECT_EQ(Items(items), c.items);
    }
    CPropertyList none;
    EXPECT_FALSE(AddCameraConfiguration(config, 99, 1, none, nullptr));
    EXPECT_TRUE(none.empty());

    // Axe has ALLOW_CUSTOM_URL set, so a non-empty custom URL replaces the template along with its
    // address and credentials. Options are turned off too, which leaves the URL bare.
    Exec("Update Cameras set Value='rtsp://custom' where CameraId=5 and Attribute='CustomURL'");
    Exec("Update Cameras set Value='NO' where CameraId=5 and Attribute='IncludeOptions'");
    CPropertyList custom;
    AddCameraConfiguration(config, 5, 1, custom, nullptr);
    EXPECT_EQ(custom.back(), "cam1_url=rtsp://custom");
}

TEST_F(CameraConfigurationTest, OverlaysScaleTheirLayoutAndListTheirCameras)
{
    // Fractions are scaled to the 1024x768 screen and cut, not rounded: 0.3333 * 768 = 255.97
    // gives y=255, and 0.3333 * 1024 = 341.3 gives width=341. The camera list "5;5; 7" loses its
    // duplicate and its blank, leaving two.
    Overlay(140, 10, {{"Name", "Dock view"}, {"Left", "0.5"}, {"Top", "0.3333"}, {"Width", "0.3333"},
                     {"Height", "1"}, {"Cameras", "5;5; 7"}, {"Custom", "NO"}, {"Enabled", "YES"}});
    CPropertyList items;
    EXPECT_EQ(AddOverlayConfiguration(config, 140, 1024, 768, items), kOverlayDone);
    EXPECT_EQ(Items(items),
              (std::vector<std::string>{"ovl_id=140", "grp_name=Bay 1", "ovl_name=Dock view", "x=512", "y=255",
                                        "width=341", "height=768", "enabled=YES", "num_cameras=2", "cam1_id=5",
                                        "cam1_name=Plant\\Dock", "cam1_protocol=http",
                                        "cam1_url=http://op:pa ss@10.3.0.5:8080/mjpg?fps=15&text=a%20b%26c&v%n%x",
                                        "cam2_id=7", "cam2_name=Plant\\Gate", "cam2_protocol=rtsp",
                                        "cam2_url=rtsp://10.3.0.7/live"}));

    // Custom set to YES passes Left through unscaled as x=0.5. The camera entry 0 stands for the
    // root of the tree: it counts as one entry, adds parent_id and describes one camera found
    // below it.
    Overlay(141, 12, {{"Left", "0.5"}, {"Custom", "YES"}, {"Cameras", "0"}});
    CPropertyList all;
    EXPECT_EQ(AddOverlayConfiguration(config, 141, 1024, 768, all), kOverlayDone);
    EXPECT_EQ(Items(all), (std::vector<std::string>{"ovl_id=141", "grp_name=Line  Cams", "x=0.5", "num_cameras=1",
                                                    "parent_id=0", "cam1_id=5", "cam1_name=Plant\\Dock",
                                                    "cam1_protocol=http",
                                                    "cam1_url=http://op:pa ss@10.3.0.5:8080/mjpg?fps=15&text=a%20b%26c&v%n%x"}));

    // Node 1 is a group, and InitialCamera picks 7 from it instead of 5. Index 4 follows ovl_id,
    // grp_name, num_cameras and parent_id.
    Overlay(142, 12, {{"Cameras", "1"}, {"InitialCamera", "7"}});
    CPropertyList group;
    EXPECT_EQ(AddOverlayConfiguration(config, 142, 1024, 768, group), kOverlayDone);
    EXPECT_EQ(group[4], "cam1_id=7");
}

TEST_F(CameraConfigurationTest, OverlayFailuresKeepWhatWasAdded)
{
    CPropertyList unowned;
    EXPECT_EQ(AddOverlayConfiguration(config, 50, 1, 1, unowned), kOverlayNoOwner);
    EXPECT_EQ(Items(unowned), std::vector<std::string>{"ovl_id=50"});
    Overlay(51, 10, {});
    CPropertyList empty;
    EXPECT_EQ(AddOverlayConfiguration(config, 51, 1, 1, empty), kOverlayNoRows);
    // Entries that are blank after trimming are dropped, yet the zero count is still written
    // before the failure is returned.
    Overlay(52, 10, {{"Cameras", " ; "}});
    CPropertyList noCameras;
    EXPECT_EQ(AddOverlayConfiguration(config, 52, 1, 1, noCameras), kOverlayNoCameras);
    EXPECT_EQ(noCameras.back(), "num_cameras=0");
    // Node 60 is a group with no cameras below it, so the entry is accepted but there is no camera
    // to start with.
    Exec("Insert into Cameras (CameraId, Attribute, Value) values (60, 'Type', 'Group')");
    Overlay(53, 10, {{"Cameras", "60"}});
    CPropertyList noInitial;
    EXPECT_EQ(AddOverlayConfiguration(config, 53, 1, 1, noInitial), kOverlayNoInitialCamera);
}

}  // namespace
