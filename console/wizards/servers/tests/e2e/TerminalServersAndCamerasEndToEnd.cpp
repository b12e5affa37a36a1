/*
 * Takes terminal servers, cameras and camera display clients from their wizards to the server's
 * tables. The scripts type and click in the real windows, the edited object is saved through the
 * console connection, and the second connection reads back the result. One test differs: it opens
 * the server browser, cancels what follows and counts host lookups. Scripts for nested dialogs are
 * queued from within the outer script, before the click that opens them. Tests that check for
 * locks need the cameras they saved to be unlocked first.
 */
#include "BrevaneUnderTest.h"
#include "CameraPropWizard.h"
#include "CameraPropertyTable.h"
#include "DataTable.h"
#include "HostLookup.h"
#include "IPAddressCtrl.h"
#include "RecordedTransportFactory.h"
#include "ScrambledPassword.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "ServersWizardIds.h"
#include "TermServWizard.h"
#include "TermServWizardTSList.h"
#include "TerminalServerConfiguration.h"
#include "TerminalServerData.h"
#include "TSGroupConfiguration.h"
#include "TSGroupData.h"
#include "TSGroupWizard.h"
#include "TermPropWizardTerminalGroupTree.h"
#include "WizardPage.h"
#include "WizardSheet.h"

#include <QComboBox>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class TerminalServersAndCamerasEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Queued ahead of both connections, because the box can appear as soon as the first one is
        // made.
        prompts.ExpectBox("SHA-256 fingerprint", IDYES);
        ASSERT_EQ(console.Connect("root", kRootPassword), S_OK) << console.LastErrorText;
        ASSERT_EQ(other.Connect("nobody", kNobodyPassword), S_OK) << other.LastErrorText;
    }
    // Runs on the second connection, so it shows what has been saved and not what console still
    // holds. A failed statement is reported with its text, and the rows are returned regardless.
    CDataTable Read(const std::string& sql)
    {
        CComSqlQuery query;
        query.SetSql(sql);
        CDataTable rows;
        EXPECT_TRUE(other.Query(query, rows)) << sql;
        return rows;
    }
    // Static, like Type, so that scripts without captures can call it. Events are handled after
    // the click but not before it, so a script that changes a control in another way handles them
    // itself.
    static void Click(QWidget& window, int id)
    {
        QTest::mouseClick(window.findChild<QPushButton*>(QString::number(id)), Qt::LeftButton);
        QCoreApplication::processEvents();
    }
    static void Type(QWidget& window, int id, const char* text)
    {
        // The text goes in key by key, as from a keyboard, so the field's change signals fire. It
        // adds to what the field already holds.
        QTest::keyClicks(window.findChild<QLineEdit*>(QString::number(id)), text);
        QCoreApplication::processEvents();
    }

    // Declaration order is construction order: the server under test must exist before the
    // connections ask for its address.
    CBrevaneUnderTest brevane;
    CRecordedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer console{brevane.Address(), false};
    CServer other{brevane.Address(), false};
};

TEST_F(TerminalServersAndCamerasEndToEnd, APhysicalTerminalServerIsSavedWithItsScrambledPassword)
{
    CTerminalServerConfiguration list(&console);
    list.Load();
    CTerminalServerData data(&console);
    // The new entry joins the list under a temporary id, and the counter moves down for the next
    // one.
    data.Attach(&list, list.NextTemporaryId--);
    CTermServWizard wizard(&console, &data, "Terminal Server Wizard", nullptr);
    prompts.ExpectDialog("PropertySheet", [](QDialog& sheet) {
        sheet.show();
        QCoreApplication::processEvents();
        // The first page is left as it opens, and the Type column checked below shows that this
        // gives a physical server.
        Click(sheet, ID_WIZNEXT);
        Type(sheet, IDC_TERMSERV_NAME, "ts-e2e");
        auto* address = sheet.findChild<CIPAddressCtrl*>(QString::number(IDC_TERMSERV_ADDRESS));
        address->SetAddress(10, 20, 30, 40);
        // The signal is raised by hand so that the page takes note of the new address. Fields
        // count from 0, so 3 is the last of the four.
        emit address->FieldChanged(3);
        Type(sheet, IDC_TERMSERV_USER, "svc");
        Type(sheet, IDC_TERMSERV_PASSWORD, "s3cret pw");
        // The same text as in the password field, as the page asks for it twice.
        Type(sheet, IDC_TERMSERV_VERIFY, "s3cret pw");
        Click(sheet, ID_WIZFINISH);
        return sheet.result();
    });
    ASSERT_EQ(wizard.DoModal(), ID_WIZFINISH);
    // Commit passes the wizard's data to the list, and Save then sends the list to the server,
    // with 0 for success.
    data.Commit();
    ASSERT_EQ(list.Save(), 0);
    // There is no WHERE clause, so the row count also shows that no other terminal server is
    // stored.
    const CDataTable rows = Read("SELECT Name, HostName, IPAddress, Username, Password, Type FROM TerminalServers");
    ASSERT_EQ(rows.GetRowCount(), 1);
    std::string row;
    for (const char* column : {"Name", "HostName", "IPAddress", "Username", "Type"}) row += rows.GetString(0, column) + "|";
    // The script types no host name, so the second field shows that it was taken from the name.
    EXPECT_EQ(row, "ts-e2e|ts-e2e|10.20.30.40|svc|PhysicalServer|");
    // The stored text must differ from the typed one, yet give it back when unscrambled. Testing
    // both ways avoids tying the test to one scrambled form.
    EXPECT_NE(rows.GetString(0, "Password"), "s3cret pw");
    CScrambledPassword password;
    password.SetScrambled(rows.GetString(0, "Password"));
    EXPECT_EQ(password.GetPlain(), "s3cret pw");
}

TEST_F(TerminalServersAndCamerasEndToEnd, ACameraIsSavedUnderItsNewTreeRowAndUnlocked)
{
    CCameraPropertyTable camera(&console);
    camera.SetParentId(0);
    // Loading the defaults fills the table before the wizard opens, and the port and model below
    // come from there.
    camera.LoadDefaults();
    ASSERT_GT(camera.GetRowCount(), 0);
    EXPECT_EQ(camera.GetValue("Port"), "80");
    EXPECT_EQ(camera.GetValue("Model"), "generic");
    CCameraPropWizard wizard("Edit Camera", nullptr, 1);
    wizard.SetPropertyTable(&console, &camera);
    prompts.ExpectDialog("PropertySheet", [](QDialog& sheet) {
        sheet.show();
        QCoreApplication::processEvents();
        Type(sheet, IDC_CAMERA_NAME, "Door-1");
        // The sample capability file's makes and the default model, by the names it gives them.
        const auto texts = [&sheet](int id) {
            auto* list = sheet.findChild<QComboBox*>(QString::number(id));
            QStringList names;
            // A missing combo box gives an empty string, so the comparison fails with a message
            // where a null pointer would end the run.
            for (int i = 0; list && i < list->count(); ++i) names << list->itemText(i);
            return names.join("|").toStdString();
        };
        EXPECT_EQ(texts(IDC_CAMERA_MAKE), "Generic|Vyx");
        EXPECT_EQ(texts(IDC_CAMERA_MODEL), "Generic Camera");
        auto* address = sheet.findChild<CIPAddressCtrl*>(QString::number(IDC_CAMERA_ADDRESS));
        address->SetAddress(10, 0, 9, 1);
        emit address->FieldChanged(3);
        QCoreApplication::processEvents();
        // An empty status label means that the page has no complaint about the name and address
        // entered so far.
        EXPECT_EQ(sheet.findChild<QLabel*>(QString::number(IDC_CAMERA_STATUS))->text().toStdString(), "");
        Click(sheet, ID_WIZFINISH);
        return sheet.result();
    });
    // On failure the whole property table is printed, one row to a line, to show what the wizard
    // left in it.
    ASSERT_EQ(wizard.DoModal(), ID_WIZFINISH) << camera.ToText("\n", "|");
    ASSERT_EQ(camera.Save(), 0);
    // The id is read after Save, which is when the camera gets its place in the tree.
    const int64_t id = camera.GetNodeId();
    ASSERT_GT(id, 0);
    // Without this the lock taken for editing would still be in the table that is checked at the
    // end.
    EXPECT_TRUE(camera.Unlock(false));
    EXPECT_EQ(Read("SELECT ParentId FROM CameraTree WHERE CameraId = " + std::to_string(id)).GetInt64At(0, 0), 0);
    const CDataTable rows =
        Read("SELECT Attribute, Value FROM Cameras WHERE CameraId = " + std::to_string(id) + " ORDER BY Attribute");
    std::string text;
    for (int64_t row = 0; row < rows.GetRowCount(); ++row)
        text += rows.GetString(row, "Attribute") + "=" + rows.GetString(row, "Value") + ";";
    EXPECT_NE(text.find("Name=Door-1;"), std::string::npos) << text;
    EXPECT_NE(text.find("IPAddress=10.0.9.1;"), std::string::npos) << text;
    EXPECT_NE(text.find("Type=Camera;"), std::string::npos) << text;
    // Searches names and values alike, so the word must not have been saved in either.
    EXPECT_EQ(text.find("Optional"), std::string::npos) << text;
    EXPECT_EQ(Read("SELECT * FROM Locks").GetRowCount(), 0);
}

TEST_F(TerminalServersAndCamerasEndToEnd, TheServerBrowserListsNothingAndOkLooksNothingUp)
{
    int lookups = 0;
    // Replaces the host lookup with one that counts its calls and finds nothing.
    SetHostLookup([&lookups](const std::string&) -> std::optional<std::string> {
        ++lookups;
        return std::nullopt;
    });
    CTerminalServerConfiguration list(&console);
    prompts.ExpectDialog("IDD_203", [&](QDialog& dialog) {
        // Both follow-up scripts are queued before the click on Find, since the browser and then
        // the wizard open in the course of that one click.
        prompts.ExpectDialog("IDD_407", [](QDialog& browser) {
            EXPECT_EQ(browser.findChild<QListWidget*>(QString::number(IDC_BROWSER_LIST))->count(), 0);
            return IDOK;
        });
        prompts.ExpectDialog("PropertySheet", [](QDialog& sheet) {
            // Nothing was selected in the browser, so the wizard starts with an empty name.
            // Cancelling it keeps the list as it was.
            EXPECT_EQ(static_cast<CTermServWizard&>(sheet).Data->GetString(0, "Name"), "");
            return IDCANCEL;
        });
        Click(dialog, IDC_TS_FIND);
        Click(dialog, IDCANCEL);
        return dialog.result();
    });
    CTermServWizardTSList dialog(&console, &list);
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    // The lookup refers to the local counter, so it has to be taken out before the test returns.
    SetHostLookup({});
    EXPECT_EQ(lookups, 0);
}

// Follows the same path as the test of this name in OverlaysEndToEnd, but with this fixture's
// helpers, so pending events are handled explicitly after changes that do not go through Click or
// Type.
TEST_F(TerminalServersAndCamerasEndToEnd, ANewCameraClientIsSavedWithItsFourOverlaysAndNoLock)
{
    // Cameras saved at the top of the tree.
    const auto saveCamera = [this](const std::string& name, const std::string& address) {
        CCameraPropertyTable camera(&console);
        camera.SetParentId(0);
        camera.LoadDefaults();
        camera.SetValue("Name", name);
        camera.SetValue("IPAddress", address);
        EXPECT_EQ(camera.Save(), 0);
        EXPECT_TRUE(camera.Unlock(false));
        return camera.GetNodeId();
    };
    // Returns a plain widget, and null if there is none, so the callers cast to the type of
    // control they expect.
    const auto find = [](QWidget& window, int id) { return window.findChild<QWidget*>(QString::number(id)); };
    const int64_t door = saveCamera("Door-1", "10.0.9.1");
    const int64_t yard = saveCamera("Yard-1", "10.0.9.2");
    ASSERT_GT(door, 0);
    ASSERT_GT(yard, 0);
    CTSGroupConfiguration model;
    model.SetServer(&console);
    model.LoadAll();
    CTSGroupData data(&console);
    data.SetGroupById(&model, model.NextTemporaryId--);
    // The group starts without a type; the choice in the wizard's kind list supplies it, and the
    // saved row must read CAMERA.
    data.SetGroupType("");
    CTSGroupWizard sheet(&console, &data, "New Display Client", nullptr);
    std::string initialForAll;
    prompts.ExpectDialog("PropertySheet", [&](QDialog& shown) {
        shown.show();
        QCoreApplication::processEvents();
        QTest::keyClicks(static_cast<QLineEdit*>(find(shown, IDC_TSGROUP_NAME)), "Lobby");
        static_cast<QComboBox*>(find(shown, IDC_TSGROUP_KIND))->setCurrentIndex(2);
        QCoreApplication::processEvents();
        Click(shown, ID_WIZNEXT);
        Click(shown, ID_WIZNEXT);
        EXPECT_EQ(sheet.GetActivePage()->GetDialogId(), IDD_TSGROUP_OVERLAY_LAYOUT);
        auto* layouts = sheet.GetActivePage()->Item<QComboBox>(IDC_OVERLAY_LAYOUT);
        layouts->setCurrentIndex(layouts->findText("2x2"));
        // Changing the index in code does not count as a user's choice in Qt, so activated is sent
        // separately for the layout to take effect.
        emit layouts->activated(layouts->currentIndex());
        QCoreApplication::processEvents();
        Click(shown, ID_WIZNEXT);
        EXPECT_EQ(sheet.GetActivePage()->GetDialogId(), IDD_TSGROUP_CAMERAS);
        // This reference belongs to the first overlay's page. After Next the active page is asked
        // for again, because the controls wanted are then on another one.
        QWidget& page = *sheet.GetActivePage()->GetWindow();
        // The first overlay offers one camera, picked from the server's camera tree.
        QTest::mouseClick(find(page, IDC_OVERLAY_ALL_CAMERAS), Qt::LeftButton, {}, QPoint(5, 5));
        QCoreApplication::processEvents();
        prompts.ExpectDialog("IDD_367", [&](QDialog& picker) {
            auto& tree = static_cast<CTermPropWizardTerminalGroupTree&>(picker);
            EXPECT_EQ(tree.m_pNames->GetRowCount(), 2);
            // Yard-1 is the second camera saved, so finding its id in the stored row shows that
            // the picked camera was used and not simply the first.
            tree.m_nSelectedId = yard;
            return IDOK;
        });
        Click(page, IDC_OVERLAY_CAMERA_ADD);
        // The second offers all cameras again: the server picks the first one shown.
        Click(shown, ID_WIZNEXT);
        // The first click takes the second overlay off the setting for all cameras and the next
        // one restores it, which makes the page choose an initial camera again.
        QTest::mouseClick(find(*sheet.GetActivePage()->GetWindow(), IDC_OVERLAY_ALL_CAMERAS), Qt::LeftButton, {},
                          QPoint(5, 5));
        QTest::mouseClick(find(*sheet.GetActivePage()->GetWindow(), IDC_OVERLAY_ALL_CAMERAS), Qt::LeftButton, {},
                          QPoint(5, 5));
        // Read while the wizard is still open, straight from its data, for the check against the
        // two camera ids further down.
        initialForAll = data.Overlays.GetAttribute(data.Overlays.GetOverlayId(1), "InitialCamera");
        Click(shown, ID_WIZNEXT);
        Click(shown, ID_WIZNEXT);
        Click(shown, ID_WIZFINISH);
        return shown.result();
    });
    ASSERT_EQ(sheet.DoModal(), ID_WIZFINISH);
    // Two steps are needed: this one changes the model in memory, and Save writes it to the
    // server.
    data.UpdateConfiguration();
    ASSERT_TRUE(model.Save());

    const CDataTable client = Read("SELECT Id, GroupType, TargetWidth, TargetHeight FROM TerminalServerGroups WHERE Name = 'Lobby'");
    ASSERT_EQ(client.GetRowCount(), 1);
    EXPECT_EQ(client.GetString(0, "GroupType"), "CAMERA");
    const int64_t id = client.GetInt64(0, "Id");
    // New ids are expected to rise with the overlay number, so sorting by id puts Overlay_1 first.
    const CDataTable owners = Read("SELECT OverlayId FROM OverlayOwner WHERE GroupId = " + std::to_string(id) + " ORDER BY OverlayId");
    ASSERT_EQ(owners.GetRowCount(), 4);
    std::vector<std::string> names;
    for (int64_t row = 0; row < owners.GetRowCount(); ++row) {
        const std::string overlay = std::to_string(owners.GetInt64At(row, 0));
        const CDataTable name = Read("SELECT Value FROM Overlays WHERE Attribute = 'Name' AND OverlayId = " + overlay);
        // Falls back to an empty string unless there is exactly one name, so the list keeps four
        // entries and the mismatch shows its position.
        names.push_back(name.GetRowCount() == 1 ? name.GetStringAt(0, 0) : "");
        EXPECT_EQ(Read("SELECT Value FROM Overlays WHERE Attribute = 'Custom' AND OverlayId = " + overlay).GetStringAt(0, 0),
                  "NO");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Overlay_1", "Overlay_2", "Overlay_3", "Overlay_4"}));
    const std::string first = std::to_string(owners.GetInt64At(0, 0));
    // The value is the bare id of one camera, so an overlay that still offered both would fail.
    EXPECT_EQ(Read("SELECT Value FROM Overlays WHERE Attribute = 'Cameras' AND OverlayId = " + first).GetStringAt(0, 0),
              std::to_string(yard));
    // Half the width for two columns. The comparison is on text, so the six decimals are part of
    // what is expected.
    EXPECT_EQ(Read("SELECT Value FROM Overlays WHERE Attribute = 'Width' AND OverlayId = " + first).GetStringAt(0, 0),
              "0.500000");
    EXPECT_TRUE(initialForAll == std::to_string(door) || initialForAll == std::to_string(yard)) << initialForAll;
    // Overlays created in the wizard must have changed their temporary ids for final ones by now.
    EXPECT_EQ(Read("SELECT * FROM Overlays WHERE OverlayId < 0").GetRowCount(), 0);
    EXPECT_EQ(Read("SELECT * FROM Locks").GetRowCount(), 0);
}

} // namespace
