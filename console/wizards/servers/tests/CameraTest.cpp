/*
 * Checks the camera property table and the wizard that edits it, against canned transport replies
 * instead of a real server. The table tests change values, parent or model and then compare the
 * recorded SQL calls, either inline or with a golden file. The wizard tests run the sheet modally
 * through a small helper that drives its pages with clicks and key presses, then read the results
 * back from the same table. Replies must be queued before the call that uses them, and the call
 * log is cleared just before a save so that the loading queries stay out of the comparison.
 */
#include "CameraFixture.h"
#include "CameraPropWizard.h"
#include "StoredValues.h"
#include "IPAddressCtrl.h"
#include "ListBoxEx.h"
#include "ScrambledPassword.h"
#include "TermPropWizardTerminalGroupTree.h"

#include <QCheckBox>
#include <QComboBox>

#include <tuple>

namespace {

using CameraTest = CameraFixture;

// Runs one new, unsaved table per row through Validate and expects the exact refusal text, or an
// untouched empty message when valid. The duplicate check respects case: "Gate" clashes with a
// stored sibling while "gate" passes. A group needs no address, so "Plant2" is valid with an empty
// one.
TEST_F(CameraTest, NamesAndAddressesAreCheckedAsTheyMustBe)
{
    // (type, parent, name, address, refused message or "" when valid)
    const std::vector<std::tuple<const char*, int64_t, std::string, std::string, std::string>> cases{
        {"Camera", 2, "Cam-1_b", "10.0.0.1", ""},
        {"Camera", 2, " Cam", "10.0.0.1", "Camera name may use letters, numbers, hyphens (-), and underscores (_) only."},
        {"Camera", 2, "!Cam", "10.0.0.1", "Camera name may use letters, numbers, hyphens (-), and underscores (_) only."},
        {"Camera", 2, "Cam 1", "10.0.0.1", "Camera name may use letters, numbers, hyphens (-), and underscores (_) only."},
        {"Camera", 2, "it's", "10.0.0.1", "Camera name may use letters, numbers, hyphens (-), and underscores (_) only."},
        {"Group", 2, "", "", "Please enter a Camera name"},
        {"Camera", 2, "Gate", "10.0.0.1", "Camera 'Gate' is already defined."},
        {"Camera", 2, "gate", "10.0.0.1", ""},
        {"Camera", 2, "Cam", "", "Enter a valid IP Address"},
        {"Camera", 2, "Cam", "255.255.255.255", "Enter a valid IP Address"},
        {"Group", 2, "Plant2", "", ""},
    };
    for (const auto& [type, parent, name, address, refusal] : cases) {
        auto table = NewCamera(parent, std::string(type) == "Group");
        table->SetValue("Name", name);
        table->SetValue("IPAddress", address);
        std::string message;
        EXPECT_EQ(table->Validate(message), refusal.empty()) << name << " " << address;
        EXPECT_EQ(message, refusal) << name << " " << address;
    }
    // The sibling names are read once per group, for the group the camera is in.
    int reads = 0;
    for (const std::string& call : transport.Calls()) {
        if (call.find("FROM CameraTree JOIN") == std::string::npos) continue;
        ++reads;
        // A new camera has id -1 until it is saved, so excluding that id leaves the whole list of
        // siblings to compare with.
        EXPECT_NE(call.find("WHERE CameraTree.ParentId = 2 AND CameraTree.CameraId != -1"), std::string::npos);
    }
    // Six of the eleven cases have a name that passes the empty and character checks: "Cam-1_b",
    // "Gate", "gate", "Cam" twice and "Plant2". The other five are refused before the siblings are
    // queried.
    EXPECT_EQ(reads, 6);
}

// The parent is compared with its stored value at save time, so going from 1 to 2 and back to 1
// leaves just the Port update. A real move updates the CameraTree row in a call of its own and
// touches no attribute.
TEST_F(CameraTest, MovingAwayAndBackWritesNoTreeChangeAndAMoveWritesOne)
{
    auto door = Door();
    door->MoveToParent(2);
    door->MoveToParent(1);
    door->SetValue("Port", "8080");
    transport.ClearCalls();
    transport.Answer("SqlQueries", "0 retcode=0", -1);
    EXPECT_EQ(door->Save(), 0);
    EXPECT_EQ(Readable(transport.Calls()),
              "SqlQueries([\"UPDATE Cameras SET [Value]='8080' WHERE [id]=53\"], \"\")\n");
    door = Door();
    door->MoveToParent(2);
    transport.ClearCalls();
    transport.Answer("SqlQuery", "0", -1);
    EXPECT_EQ(door->Save(), 0);
    EXPECT_EQ(Readable(transport.Calls()), "SqlQuery(\"UPDATE CameraTree SET [ParentId]=2 WHERE [CameraId]=5\", 0, 0)\n");
}

// The insert reply supplies the id 12, which the table must take over as its node id. The column
// that marks options added during the edit has to be gone after the save, since it is a working
// mark and not camera data.
TEST_F(CameraTest, ANewCamerasSaveInsertsItsTreeRowLockAndAttributes)
{
    auto table = NewCamera(1);
    table->SetValue("Name", "Gate2");
    table->SetValue("IPAddress", "10.0.1.9");
    table->SetValue("Model", "AX1");
    // SetModel chooses whose options apply and ApplyModelOptions then adds them as rows, so they
    // must run in this order and before the save.
    table->SetModel("AX1");
    table->ApplyModelOptions();
    transport.ClearCalls();
    transport.Answer("SqlQuery", NewIdReply(12));
    transport.Answer("SqlQueries", "0 retcode=0", -1);
    EXPECT_EQ(table->Save(), 0);
    EXPECT_EQ(table->GetNodeId(), 12);
    EXPECT_FALSE(table->FindColumn(kOptionalColumn));
    ExpectGolden("wizards/servers", "NewCameraSave.txt", Readable(transport.Calls()));
}

// Options that came with the stored camera, here Resolution and Legacy, survive a model change.
// Those added by ApplyModelOptions carry a mark and are replaced: Zoom arrives with AX2 and leaves
// again when AX1 brings Audio, Fps, Gateway and Title.
TEST_F(CameraTest, AModelChangeDropsOnlyTheOptionsThisEditAdded)
{
    auto door = Door();
    EXPECT_EQ(door->GetModelOptions().GetRowCount(), 0);
    // Lists the attribute names in row order and puts "+" after those marked as added in this
    // edit, so one string checks both the order and the marks.
    const auto attributes = [&door] {
        std::string text;
        for (int64_t row = 0; row < door->GetRowCount(); ++row)
            text += door->GetString(row, "Attribute") + (door->GetInt(row, kOptionalColumn) ? "+" : "") + " ";
        return text;
    };
    door->SetModel("AX2");
    door->ApplyModelOptions();
    EXPECT_EQ(attributes(),
              "Type Name IPAddress Port Model Username Password IncludeOptions Resolution Legacy Zoom+ ");
    door->SetModel("AX1");
    door->ApplyModelOptions();
    EXPECT_EQ(attributes(), "Type Name IPAddress Port Model Username Password IncludeOptions Resolution Legacy "
                            "Audio+ Fps+ Gateway+ Title+ ");
    // An unknown model is no error: its capabilities read as empty strings and its option table
    // has no rows.
    door->SetModel("gone");
    EXPECT_EQ(door->GetCapability("AUTHENTICATION"), "");
    EXPECT_EQ(door->GetCapability("URLTEMPLATE"), "");
    EXPECT_EQ(door->GetModelOptions().GetRowCount(), 0);
}

TEST_F(CameraTest, TheUrlIsSplitAfterTheFirstSlashFromIndexSeven)
{
    const std::vector<std::tuple<std::string, std::string, std::string>> cases{
        {"http://camera/video.cgi", "http://camera/", "video.cgi"},
        {"rtsp://cam/live/main", "rtsp://cam/", "live/main"},
        {"http://camera", "http://c", "amera"},
        {"ftp:/x", "ftp:/x", ""},
        {"", "", ""},
        {"http:///a", "http:///", "a"},
    };
    for (const auto& [url, prefix, rest] : cases) {
        const auto [shownPrefix, shownRest] = SplitCameraUrl(url);
        EXPECT_EQ(shownPrefix, prefix) << url;
        EXPECT_EQ(shownRest, rest) << url;
    }
}

TEST_F(CameraTest, ListAndYesNoOptionsShowAndStoreTheirValues)
{
    const std::vector<std::string> items{"640x480", "1280x720", "1920x1080"};
    // A stored value matches an item that begins with it, ignoring case, so "1920" finds
    // "1920x1080" and "1280X" finds "1280x720". An empty value gives index 1 here but 0 in a list
    // of one, which keeps it in range; no match gives -1.
    const std::vector<std::pair<std::string, int>> lists{
        {"1920", 2}, {"640x480", 0}, {"1280X", 1}, {"", 1}, {"800x600", -1}};
    for (const auto& [value, shown] : lists) EXPECT_EQ(FindListItem(items, value), shown) << value;
    EXPECT_EQ(FindListItem({"only"}, ""), 0);
    // (value, yes, no, default, item shown, value stored back)
    const std::vector<std::tuple<std::string, std::string, std::string, std::string, int, std::string>> yesNo{
        {"on", "on", "off", "off", 0, "on"},       {"off", "on", "off", "on", 1, "off"},
        {"maybe", "on", "off", "off", 1, "off"},   {"maybe", "on", "off", "later", -1, "later"},
        {"", "on", "off", "on", 0, "on"},
    };
    // A value that is neither the yes nor the no text falls back to the default. If the default is
    // neither as well, as with "later", nothing is selected (-1), and storing that empty choice
    // writes the default back unchanged.
    for (const auto& [value, yes, no, fallback, item, stored] : yesNo) {
        EXPECT_EQ(FindYesNoItem(value, yes, no, fallback), item) << value << " " << fallback;
        const std::string text = item == 0 ? "YES" : item == 1 ? "NO" : "";
        EXPECT_EQ(YesNoValue(text, yes, no, fallback), stored) << value << " " << fallback;
    }
}

// Runs the camera wizard on a table the test owns. The sheet is a member so that Control can reach
// it from inside the steps, and the table must outlive the run because the sheet works on it
// directly.
class CameraWizardTest : public CameraFixture
{
protected:
    int Run(CCameraPropertyTable& table, int kind, std::function<void(CCameraPropWizard&)> steps)
    {
        sheet = std::make_unique<CCameraPropWizard>("Edit Camera", nullptr, kind);
        sheet->SetPropertyTable(&server, &table);
        return RunSheet(prompts, *sheet, [this, steps] { steps(*sheet); });
    }
    template <class T>
    T* Control(int id) const
    {
        // Looks on the active page, so a control has to be fetched again after Back or Next has
        // changed the page.
        return sheet->GetActivePage()->Item<T>(id);
    }
    std::unique_ptr<CCameraPropWizard> sheet;
};

TEST_F(CameraWizardTest, ACameraGroupHasOnePageAndFinishesOnAValidName)
{
    auto group = NewCamera(0, true);
    const int result = Run(*group, 2, [&](CCameraPropWizard& wizard) {
        EXPECT_EQ(wizard.GetPageCount(), 1);
        // The three digits stand for Back, Next and Finish. With a single page just Finish can
        // come on, and it waits for a valid name.
        EXPECT_EQ(SheetButtons(wizard), "000");
        QTest::keyClicks(Control<QLineEdit>(IDC_CAMERA_NAME), "Yard");
        EXPECT_EQ(SheetButtons(wizard), "001");
        ExpectGolden("wizards/servers", "CameraGroupPage.txt", DumpSheet(wizard));
        ClickButton(wizard, ID_WIZFINISH);
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    EXPECT_EQ(group->GetValue("Name"), "Yard");
}

// Fills in the pages in order, then goes back to the first and finishes from there, so values from
// later pages must have been kept when those pages were left. The dump gathers the three pages for
// one golden file.
TEST_F(CameraWizardTest, ANewCameraWalksItsThreePages)
{
    auto camera = NewCamera(1);
    std::string dump;
    const int result = Run(*camera, 1, [&](CCameraPropWizard& wizard) {
        EXPECT_EQ(Control<QLineEdit>(IDC_CAMERA_GROUP_PATH)->text().toStdString(), "");
        QTest::keyClicks(Control<QLineEdit>(IDC_CAMERA_NAME), "Gate2");
        Control<CIPAddressCtrl>(IDC_CAMERA_ADDRESS)->SetAddress(10, 0, 1, 9);
        emit Control<CIPAddressCtrl>(IDC_CAMERA_ADDRESS)->FieldChanged(3);
        auto* makes = Control<QComboBox>(IDC_CAMERA_MAKE);
        makes->setCurrentIndex(makes->findText("Axen"));
        // QComboBox does not emit activated when the index is set from code, so the signal a
        // user's choice would send is raised by hand. The page answers it by filling the model
        // list.
        emit makes->activated(makes->currentIndex());
        auto* models = Control<QComboBox>(IDC_CAMERA_MODEL);
        EXPECT_EQ(models->count(), 2);
        EXPECT_EQ(models->currentText().toStdString(), "AX 1");
        dump += DumpSheet(wizard) + "\n";
        ClickButton(wizard, ID_WIZNEXT);
        EXPECT_EQ(Control<QLabel>(IDC_CAMERA_URL_PREFIX)->text().toStdString(), "rtsp://cam/");
        EXPECT_FALSE(Control<QLineEdit>(IDC_CAMERA_URL_REST)->isEnabled());
        // Until the second field repeats the password, Finish stays off, while Back and Next
        // remain usable.
        QTest::keyClicks(Control<QLineEdit>(IDC_CAMERA_PASSWORD), "pw");
        EXPECT_EQ(SheetButtons(wizard), "110");
        EXPECT_EQ(Control<QLabel>(IDC_CAMERA_AUTH_STATUS)->text().toStdString(),
                  "Password and Verify Password do not match.");
        QTest::keyClicks(Control<QLineEdit>(IDC_CAMERA_VERIFY), "pw");
        dump += DumpSheet(wizard) + "\n";
        ClickButton(wizard, ID_WIZNEXT);
        Control<QCheckBox>(IDC_CAMERA_INCLUDE_OPTIONS)->click();
        auto* list = Control<CListBoxEx>(IDC_CAMERA_OPTION_LIST);
        ASSERT_EQ(list->count(), 5);
        // Item 0 is YES, which is stored as the option's own yes text: Audio ends up as "on".
        // Resolution and Fps are left as the wizard set them.
        static_cast<QComboBox*>(list->GetControl(1))->setCurrentIndex(0);
        dump += DumpSheet(wizard);
        ClickButton(wizard, ID_WIZBACK);
        ClickButton(wizard, ID_WIZBACK);
        EXPECT_EQ(Control<QLineEdit>(IDC_CAMERA_GROUP_PATH)->text().toStdString(), "Plant");
        ClickButton(wizard, ID_WIZFINISH);
    });
    EXPECT_EQ(result, ID_WIZFINISH);
    ExpectGolden("wizards/servers", "CameraPages.txt", dump);
    EXPECT_EQ(camera->GetValue("Model"), "AX1");
    EXPECT_EQ(camera->GetValue("IncludeOptions"), "YES");
    EXPECT_EQ(camera->GetValue("Resolution"), "1280x720");
    EXPECT_EQ(camera->GetValue("Audio"), "on");
    EXPECT_EQ(camera->GetValue("Fps"), "15");
    // The password is stored scrambled, so it has to be turned back into plain text before it can
    // be compared.
    CScrambledPassword password;
    password.SetScrambled(camera->GetValue("Password"));
    EXPECT_EQ(password.GetPlain(), "pw");
}

// Without options there is no third page to go to, so the buttons read "101" on the authentication
// page. The URL remainder is editable here, unlike for the model in the previous test.
TEST_F(CameraWizardTest, AModelWithoutOptionsKeepsNextOffOnTheAuthPage)
{
    auto camera = NewCamera(1);
    camera->SetValue("Name", "Plain");
    camera->SetValue("IPAddress", "10.0.1.20");
    Run(*camera, 4, [&](CCameraPropWizard& wizard) {
        ClickButton(wizard, ID_WIZNEXT);
        ASSERT_EQ(ShownPageOf(wizard), IDD_CAMERA_AUTH);
        EXPECT_EQ(SheetButtons(wizard), "101");
        EXPECT_EQ(Control<QLabel>(IDC_CAMERA_URL_PREFIX)->text().toStdString(), "http://camera/");
        EXPECT_TRUE(Control<QLineEdit>(IDC_CAMERA_URL_REST)->isEnabled());
        wizard.reject();
    });
}

TEST_F(CameraWizardTest, UncheckingTheOptionsRemovesThemAndTheNamePageBringsThemBack)
{
    auto door = Door();
    Run(*door, 1, [&](CCameraPropWizard& wizard) {
        EXPECT_EQ(Control<QLineEdit>(IDC_CAMERA_GROUP_PATH)->text().toStdString(), "Plant");
        ClickButton(wizard, ID_WIZNEXT);
        ClickButton(wizard, ID_WIZNEXT);
        ASSERT_EQ(ShownPageOf(wizard), IDD_CAMERA_OPTIONS);
        auto* list = Control<CListBoxEx>(IDC_CAMERA_OPTION_LIST);
        EXPECT_EQ(static_cast<QComboBox*>(list->GetControl(0))->currentText().toStdString(), "1920x1080");
        EXPECT_EQ(static_cast<QComboBox*>(list->GetControl(1))->currentText().toStdString(), "NO");
        // Clearing the box disables the list at once. After Back the option rows are gone from the
        // table, so the stored resolution is lost, and the next pass adds 1280x720 instead of
        // 1920x1080.
        Control<QCheckBox>(IDC_CAMERA_INCLUDE_OPTIONS)->click();
        EXPECT_FALSE(list->isEnabled());
        ClickButton(wizard, ID_WIZBACK);
        EXPECT_EQ(door->FindAttribute("Resolution"), -1);
        EXPECT_EQ(door->GetValue("IncludeOptions"), "NO");
        ClickButton(wizard, ID_WIZBACK);
        EXPECT_EQ(Control<QLineEdit>(IDC_CAMERA_GROUP_PATH)->text().toStdString(), "Plant");
        ClickButton(wizard, ID_WIZNEXT);
        EXPECT_EQ(door->GetValue("Resolution"), "1280x720");
        wizard.reject();
    });
}

// Turns camera 5 into a group with group 7 below it. Moving 5 under 7 would make a loop in the
// tree and is refused; moving it to 2 is accepted.
TEST_F(CameraWizardTest, AGroupBelowTheCameraIsRefusedAsItsNewPlace)
{
    auto group = Door();
    group->SetValue("Type", "Group");
    transport.AnswerContaining("SqlQuery", "FROM CameraTree JOIN Cameras ON cameratree",
                               RowsReply(Table({"CameraId:int", "ParentId:int"}, {{"1", "0"}, {"2", "0"}, {"5", "1"},
                                                                                {"7", "5"}})),
                               -1);
    transport.AnswerContaining("SqlQuery", "SELECT CameraId, Value FROM Cameras",
                               RowsReply(Table({"CameraId:int", "Value"}, {{"1", "Plant"}, {"2", "Yard"}, {"5", "Door"},
                                                                          {"7", "Inner"}})),
                               -1);
    Run(*group, 2, [&](CCameraPropWizard& wizard) {
        for (int64_t target : {7, 2}) {
            prompts.ExpectDialog("IDD_367", [target](QDialog& shown) {
                auto& picker = static_cast<CTermPropWizardTerminalGroupTree&>(shown);
                EXPECT_EQ(picker.windowTitle().toStdString(), "Select Camera Group");
                // Both rounds open on group 1, which shows that the refused move to 7 left the
                // parent as it was.
                EXPECT_EQ(picker.m_nSelectedId, 1);
                picker.m_nSelectedId = target;
                return IDOK;
            });
            if (target == 7) prompts.ExpectBox("Cannot copy. The destination group is a subgroup", IDOK);
            ClickButton(wizard, IDC_CAMERA_CHANGE_GROUP);
        }
        EXPECT_EQ(Control<QLineEdit>(IDC_CAMERA_GROUP_PATH)->text().toStdString(), "Yard");
        wizard.reject();
    });
    // The move is made on the table itself, so rejecting the wizard afterwards does not undo it.
    EXPECT_EQ(group->GetParentId(), 2);
    EXPECT_EQ(prompts.Boxes().front(), "Error Moving Camera|Cannot copy. The destination group is a subgroup of the source group");
}

} // namespace
