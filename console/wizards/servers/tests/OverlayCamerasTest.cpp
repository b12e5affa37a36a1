/*
 * Drives the camera pages of the display-client wizard, the options and picker dialogs they open,
 * and the separate wizard for a single overlay. A test stores overlays, opens the sheet on a page
 * and runs its steps inside the modal loop, with nested dialogs announced before the click that
 * opens them. Pages write into the shared data object, which the tests read back through
 * Attribute, even after Cancel. Page contents and the final save are compared with golden files.
 */
#include "DialogButtons.h"
#include "OverlayFixture.h"
#include "OverlayOptionTables.h"
#include "OverlayPropWizard.h"
#include "TermPropWizardTerminalGroupTree.h"
#include "VyxIndexedListControl.h"

#include <QCheckBox>

namespace {

class OverlayCamerasTest : public OverlayFixture
{
protected:
    // The picker answers OK with the id, after the check of its names table.
    void Pick(int button, const char* title, int64_t id, std::function<void(const CTermPropWizardTerminalGroupTree&)> check = {})
    {
        // The picker is modal inside Click, so its answer has to be registered first. The optional
        // check runs before the selection is overwritten and therefore sees the id the page had
        // preselected.
        prompts.ExpectDialog("IDD_367", [=](QDialog& shown) {
            auto& picker = static_cast<CTermPropWizardTerminalGroupTree&>(shown);
            EXPECT_EQ(picker.windowTitle().toStdString(), title);
            if (check) check(picker);
            picker.m_nSelectedId = id;
            return IDOK;
        });
        Click(button);
    }
    std::vector<std::string> Items() const
    {
        std::vector<std::string> texts;
        auto* list = Control<VyxIndexedListControl>(IDC_OVERLAY_CAMERA_LIST);
        for (int item = 0; item < list->GetItemCount(); ++item) texts.push_back(list->GetItemText(item, 0));
        return texts;
    }
    // Runs Overlay Options: what it showed, then OK.
    std::string Options()
    {
        std::string shown;
        // The dialog opens and closes within Click, so capturing the local string by reference is
        // sound and it is filled by the time it is returned. Item 1 is IDOK.
        prompts.ExpectDialog("IDD_674", [&](QDialog& dialog) {
            shown = DumpDialog(dialog);
            DialogItem<QPushButton>(dialog, 1)->click();
            return dialog.result();
        });
        Click(IDC_OVERLAY_OPTIONS);
        return shown;
    }
    // Looks for the whole dump entry including its state, so a disabled check box does not match.
    static bool CyclingEnabled(const std::string& dump) { return dump.find("1654 QCheckBox \"Enable Cycling\" enabled") != std::string::npos; }
};

// Both "0" and an empty value mean all cameras, and finishing stores "0" for either. The two runs
// share one golden file, so the pages must look identical.
TEST_F(OverlayCamerasTest, ZeroOrNoCamerasOpensWithAllCamerasAndAnEmptyDisabledList)
{
    for (const char* stored : {"0", ""}) {
        std::vector<StoredOverlay> overlays = Quadrants();
        overlays[0].cameras = stored;
        OpenOn(kCamerasPage, overlays);
        std::string dump;
        Run([&] {
            dump = DumpShown();
            EXPECT_TRUE(Control<QCheckBox>(IDC_OVERLAY_ALL_CAMERAS)->isChecked());
            EXPECT_TRUE(Items().empty());
            for (int id : {IDC_OVERLAY_CAMERA_LIST, IDC_OVERLAY_CAMERA_ADD, IDC_OVERLAY_CAMERA_DELETE}) EXPECT_FALSE(Enabled(id));
            EXPECT_TRUE(Enabled(IDC_OVERLAY_INITIAL_CAMERA));
            Click(ID_WIZFINISH);
        });
        EXPECT_EQ(Attribute(0, "Cameras"), "0");
        ExpectGolden("wizards/servers", "OverlayCamerasPage.txt", dump);
    }
}

TEST_F(OverlayCamerasTest, AGroupTakesTheServersInitialCameraACameraResetsItAndAllCamerasPicksAgain)
{
    // Two replies for two requests: adding the group takes 3, and going back to all cameras at the
    // end takes 4. Adding single cameras sets the initial camera to 0.
    transport.AnswerContaining("execute", "PickInitialCamera", ExecReply(Table({"CameraId:int"}, {{"3"}})));
    transport.AnswerContaining("execute", "PickInitialCamera", ExecReply(Table({"CameraId:int"}, {{"4"}})));
    OpenOn(kCamerasPage, Quadrants());
    Run([&] {
        Check(IDC_OVERLAY_ALL_CAMERAS);
        EXPECT_TRUE(Enabled(IDC_OVERLAY_CAMERA_ADD));
        Pick(IDC_OVERLAY_CAMERA_ADD, "Select Camera or Group", 1);
        EXPECT_EQ(Items(), (std::vector<std::string>{"Hall"}));
        // A group fills the list by itself, so nothing can be added next to it.
        EXPECT_FALSE(Enabled(IDC_OVERLAY_CAMERA_ADD));
        EXPECT_EQ(Attribute(0, "InitialCamera"), "3");
        EXPECT_EQ(Attribute(0, "Cameras"), "1");
        Pick(IDC_OVERLAY_INITIAL_CAMERA, "Select Initial Camera", 2, [](const CTermPropWizardTerminalGroupTree& picker) {
            EXPECT_EQ(picker.m_strTopText, "Hall");
            EXPECT_EQ(picker.m_nSelectedId, 3);
            // The flags follow the camera rows 1 to 4. Row 1 is the group Hall, which cannot serve
            // as an initial camera.
            EXPECT_EQ(picker.m_pNames->JoinColumn("NotAllowed", ','), "1,0,0,0");
        });
        EXPECT_EQ(Attribute(0, "InitialCamera"), "2");
        Control<VyxIndexedListControl>(IDC_OVERLAY_CAMERA_LIST)->SetItemSelected(0, true);
        Click(IDC_OVERLAY_CAMERA_DELETE);
        Pick(IDC_OVERLAY_CAMERA_ADD, "Select Camera or Group", 2);
        Pick(IDC_OVERLAY_CAMERA_ADD, "Select Camera or Group", 4, [](const CTermPropWizardTerminalGroupTree& picker) {
            // Once a single camera is listed, the group is barred from the picker, so a list never
            // mixes the two kinds.
            EXPECT_EQ(picker.m_pNames->JoinColumn("NotAllowed", ','), "1,0,0,0");
        });
        EXPECT_EQ(Items(), (std::vector<std::string>{"Hall\\Cam1", "Cam3"}));
        EXPECT_EQ(Attribute(0, "InitialCamera"), "0");
        EXPECT_EQ(Attribute(0, "Cameras"), "2;4");
        EXPECT_FALSE(Enabled(IDC_OVERLAY_INITIAL_CAMERA));
        // Cycling is switched on directly in the data so that the return to all cameras has
        // something to reset.
        data->Overlays.SetAttribute(data->Overlays.GetOverlayId(0), "CycleEnabled", "1");
        Check(IDC_OVERLAY_ALL_CAMERAS);
        Click(IDCANCEL);
    });
    EXPECT_EQ(Attribute(0, "Cameras"), "0");
    EXPECT_EQ(Attribute(0, "InitialCamera"), "4");
    EXPECT_EQ(Attribute(0, "CycleEnabled"), "0");
}

// The value "1" allows cycling because id 1 is a group, while "2" is one camera and "0" stands for
// all cameras; "2;3" names two. Confirming the dialog writes back what it showed, so the unknown
// border 7 and position 5 both become 0, and the valid name size 10 stays.
TEST_F(OverlayCamerasTest, CyclingNeedsTwoCamerasOrAGroupAndUnknownOptionsShowTheFirstEntry)
{
    struct Case
    {
        const char* cameras;
        bool cycling;
    };
    for (const Case& c : {Case{"0", false}, Case{"2", false}, Case{"2;3", true}, Case{"1", true}}) {
        std::vector<StoredOverlay> overlays = Quadrants();
        overlays[0].cameras = c.cameras;
        overlays[0].border = "7";
        OpenOn(kCamerasPage, overlays);
        data->Overlays.SetAttribute(data->Overlays.GetOverlayId(0), "NamePosition", "5");
        std::string dump;
        Run([&] {
            dump = Options();
            Click(IDCANCEL);
        });
        EXPECT_EQ(CyclingEnabled(dump), c.cycling) << c.cameras;
        EXPECT_EQ(Attribute(0, "BorderSize"), "0");
        EXPECT_EQ(Attribute(0, "NamePosition"), "0");
        EXPECT_EQ(Attribute(0, "NameSize"), "10");
        if (std::string(c.cameras) == "2;3") ExpectGolden("wizards/servers", "OverlayOptionsDialog.txt", dump);
    }
    // Searching for a value that is not in a table gives -1, and reading at an index outside the
    // table gives a default: 8 for the name size and 0 for the border. This is how an unknown
    // stored value turns into a usable one.
    EXPECT_EQ(FindOverlayBorderSizeIndex(3), 3);
    EXPECT_EQ(FindOverlayBorderSizeIndex(4), -1);
    EXPECT_EQ(FindOverlayNamePositionIndex(2), -1);
    EXPECT_EQ(FindOverlayNameSizeIndex(0), 6);
    EXPECT_EQ(FindOverlayNameSizeIndex(-1), -1);
    EXPECT_EQ(GetOverlayNameSizeAt(4), 18);
    EXPECT_EQ(GetOverlayNameSizeAt(-1), 8);
    EXPECT_EQ(GetOverlayBorderSizeAt(9), 0);
}

// The pages share one dialog id, so they are told apart by the overlay name. Leaving A through
// Next keeps the new name, which Back then shows as "North". The last page has Next off, and three
// steps back from C lead to the layout page.
TEST_F(OverlayCamerasTest, EachOverlayHasItsPageAndBackFromTheSecondShowsTheFirst)
{
    std::vector<StoredOverlay> overlays = Quadrants();
    overlays.resize(3);
    OpenOn(kCamerasPage, overlays);
    std::vector<std::string> seen;
    Run([&] {
        const auto note = [&] { seen.push_back(Field(IDC_OVERLAY_NAME) + " " + Buttons()); };
        note();
        Control<QLineEdit>(IDC_OVERLAY_NAME)->setText("North");
        Click(ID_WIZNEXT);
        note();
        Click(ID_WIZBACK);
        note();
        Click(ID_WIZNEXT);
        Click(ID_WIZNEXT);
        note();
        EXPECT_EQ(ShownPage(), IDD_TSGROUP_CAMERAS);
        Click(ID_WIZBACK);
        Click(ID_WIZBACK);
        Click(ID_WIZBACK);
        EXPECT_EQ(ShownPage(), IDD_TSGROUP_OVERLAY_LAYOUT);
        Click(IDCANCEL);
    });
    EXPECT_EQ(seen, (std::vector<std::string>{"A 111", "B 111", "North 111", "C 101"}));
}

TEST_F(OverlayCamerasTest, TheOverlayWizardEditsOneOverlayInPixelsOfTheTarget)
{
    OpenOn(kCamerasPage, Quadrants());
    // Overlay ids start at 21, so 24 is the fourth quadrant, D. Its left edge is 0.5 of 1024, or
    // 512, and its height 0.5 of 768, or 384. The position fields are locked because the overlay
    // is not custom.
    COverlayPropWizard wizard(&server, data.get(), 24, "Edit Overlay", nullptr);
    std::string dump;
    const int result = RunSheet(prompts, wizard, [&] {
        dump = DumpSheet(wizard);
        auto* page = wizard.GetActivePage();
        EXPECT_EQ(page->Item<QLineEdit>(IDC_OVERLAY_LEFT)->text(), "512");
        EXPECT_EQ(page->Item<QLineEdit>(IDC_OVERLAY_HEIGHT)->text(), "384");
        EXPECT_FALSE(page->Item<QLineEdit>(IDC_OVERLAY_LEFT)->isEnabled());
        page->Item<QLineEdit>(IDC_OVERLAY_NAME)->setText("Dock");
        ClickButton(wizard, ID_WIZFINISH);
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(Each("Name"), "A,B,C,Dock");
    ExpectGolden("wizards/servers", "OverlayWizard.txt", dump);
}

TEST_F(OverlayCamerasTest, ANewCameraClientWithA2x2LayoutIsSavedWithItsFourOverlays)
{
    Open(-1);
    const int result = Run([&] {
        Type("Lobby");
        Control<QComboBox>(IDC_TSGROUP_KIND)->setCurrentIndex(2);
        Click(ID_WIZNEXT);
        Click(ID_WIZNEXT);
        ASSERT_EQ(ShownPage(), IDD_TSGROUP_OVERLAY_LAYOUT);
        Choose(IDC_OVERLAY_LAYOUT, "2x2");
        // The 2x2 layout creates four overlays and with them four camera pages, one per Next.
        for (int page = 0; page < 4; ++page) {
            Click(ID_WIZNEXT);
            EXPECT_EQ(ShownPage(), IDD_TSGROUP_CAMERAS);
        }
        Click(ID_WIZFINISH);
    });
    ASSERT_EQ(result, ID_WIZFINISH);
    data->UpdateConfiguration();
    // The client's insert is answered by a table without rows that carries the new id 60. The four
    // overlay inserts follow, so their ids 201 to 204 must be queued after it and before the
    // general reply.
    CDataTable inserted = Table({"x"}, {});
    inserted.SetLastInsertRowId(60);
    transport.Answer("SqlQuery", RowsReply(inserted));
    for (int64_t id : {201, 202, 203, 204}) transport.Answer("SqlQuery", NewIdReply(id));
    transport.Answer("SqlQuery", "0", -1);
    transport.Answer("SqlQueries", "0 retcode=0", -1);
    transport.ClearCalls();
    ASSERT_TRUE(model.Save());
    ExpectGolden("wizards/servers", "NewCameraClientSave.txt", Readable(transport.Calls()));
}

} // namespace
