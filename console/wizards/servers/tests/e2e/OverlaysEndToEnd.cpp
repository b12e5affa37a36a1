/*
 * Walks the display client wizard through a 2x2 camera layout and checks the four overlays that
 * reach the server. Two cameras are saved first, so that the camera picker and the choice of an
 * initial camera have something to work on. The wizard fills data, UpdateConfiguration passes it
 * to the model and Save sends the model to the server; the second connection then reads the rows.
 * The window script is queued before DoModal and runs inside it.
 */
#include "BrevaneUnderTest.h"
#include "CameraPropertyTable.h"
#include "DataTable.h"
#include "RecordedTransportFactory.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "ServersWizardIds.h"
#include "TSGroupConfiguration.h"
#include "TSGroupData.h"
#include "TSGroupWizard.h"
#include "TermPropWizardTerminalGroupTree.h"
#include "WizardPage.h"
#include "WizardSheet.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class OverlaysEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prompts.ExpectBox("SHA-256 fingerprint", IDYES);
        ASSERT_EQ(console.Connect("root", kRootPassword), S_OK) << console.LastErrorText;
        ASSERT_EQ(other.Connect("nobody", kNobodyPassword), S_OK) << other.LastErrorText;
    }
    CDataTable Read(const std::string& sql)
    {
        CComSqlQuery query;
        query.SetSql(sql);
        CDataTable rows;
        EXPECT_TRUE(other.Query(query, rows)) << sql;
        return rows;
    }
    // A camera saved at the top of the tree; its id.
    int64_t SaveCamera(const std::string& name, const std::string& address)
    {
        // The defaults are loaded before the name and address are set, so that loading cannot
        // overwrite them. The id is read after Save, and the lock is released because the test
        // ends by expecting an empty Locks table.
        CCameraPropertyTable camera(&console);
        camera.SetParentId(0);
        camera.LoadDefaults();
        camera.SetValue("Name", name);
        camera.SetValue("IPAddress", address);
        EXPECT_EQ(camera.Save(), 0);
        EXPECT_TRUE(camera.Unlock(false));
        return camera.GetNodeId();
    }
    // Controls carry their numeric id as object name. The result is null when no child has both
    // that name and type T.
    template <class T>
    static T* Find(QWidget& window, int id)
    {
        return window.findChild<T*>(QString::number(id));
    }
    static void Click(QWidget& window, int id)
    {
        // Pending events are handled before the click as well as after it, so a page change set
        // off by the previous step is finished first.
        QCoreApplication::processEvents();
        QTest::mouseClick(Find<QPushButton>(window, id), Qt::LeftButton);
        QCoreApplication::processEvents();
    }

    // The server under test comes before the two connections that take its address, and so
    // outlives them on destruction.
    CBrevaneUnderTest brevane;
    CRecordedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer console{brevane.Address(), false};
    CServer other{brevane.Address(), false};
};

TEST_F(OverlaysEndToEnd, ANewCameraClientIsSavedWithItsFourOverlaysAndNoLock)
{
    const int64_t door = SaveCamera("Door-1", "10.0.9.1");
    const int64_t yard = SaveCamera("Yard-1", "10.0.9.2");
    ASSERT_GT(door, 0);
    ASSERT_GT(yard, 0);
    CTSGroupConfiguration model;
    model.SetServer(&console);
    model.LoadAll();
    CTSGroupData data(&console);
    data.SetGroupById(&model, model.NextTemporaryId--);
    data.SetGroupType("");
    CTSGroupWizard sheet(&console, &data, "New Display Client", nullptr);
    std::string initialForAll;
    // Capturing by reference works here because the script runs during DoModal, while these locals
    // still exist.
    prompts.ExpectDialog("PropertySheet", [&](QDialog& shown) {
        shown.show();
        QCoreApplication::processEvents();
        QTest::keyClicks(Find<QLineEdit>(shown, IDC_TSGROUP_NAME), "Lobby");
        Find<QComboBox>(shown, IDC_TSGROUP_KIND)->setCurrentIndex(2);
        Click(shown, ID_WIZNEXT);
        Click(shown, ID_WIZNEXT);
        EXPECT_EQ(sheet.GetActivePage()->GetDialogId(), IDD_TSGROUP_OVERLAY_LAYOUT);
        auto* layouts = sheet.GetActivePage()->Item<QComboBox>(IDC_OVERLAY_LAYOUT);
        layouts->setCurrentIndex(layouts->findText("2x2"));
        // Qt sends activated for a user's choice and not for setCurrentIndex, so the signal is
        // raised by hand to make the page apply the layout.
        emit layouts->activated(layouts->currentIndex());
        Click(shown, ID_WIZNEXT);
        EXPECT_EQ(sheet.GetActivePage()->GetDialogId(), IDD_TSGROUP_CAMERAS);
        QWidget& page = *sheet.GetActivePage()->GetWindow();
        // The first overlay offers one camera, picked from the server's camera tree.
        QTest::mouseClick(Find<QCheckBox>(page, IDC_OVERLAY_ALL_CAMERAS), Qt::LeftButton, {}, QPoint(5, 5));
        prompts.ExpectDialog("IDD_367", [&](QDialog& picker) {
            auto& tree = static_cast<CTermPropWizardTerminalGroupTree&>(picker);
            // The two rows are Door-1 and Yard-1. The selection is then set directly in the
            // picker, with no click on the tree.
            EXPECT_EQ(tree.m_pNames->GetRowCount(), 2);
            tree.m_nSelectedId = yard;
            return IDOK;
        });
        Click(page, IDC_OVERLAY_CAMERA_ADD);
        // The second offers all cameras again: the server picks the first one shown.
        Click(shown, ID_WIZNEXT);
        // Two clicks switch the box and switch it back. They aim near the left edge, where the box
        // is drawn, because a click at the centre of a wide check box can miss its active area.
        QTest::mouseClick(Find<QCheckBox>(*sheet.GetActivePage()->GetWindow(), IDC_OVERLAY_ALL_CAMERAS), Qt::LeftButton, {},
                          QPoint(5, 5));
        QTest::mouseClick(Find<QCheckBox>(*sheet.GetActivePage()->GetWindow(), IDC_OVERLAY_ALL_CAMERAS), Qt::LeftButton, {},
                          QPoint(5, 5));
        // Overlay positions count from 0, so 1 is the second overlay.
        initialForAll = data.Overlays.GetAttribute(data.Overlays.GetOverlayId(1), "InitialCamera");
        // The 2x2 layout makes four overlays, so two more pages are passed with their settings
        // left alone before Finish.
        Click(shown, ID_WIZNEXT);
        Click(shown, ID_WIZNEXT);
        Click(shown, ID_WIZFINISH);
        return shown.result();
    });
    ASSERT_EQ(sheet.DoModal(), ID_WIZFINISH);
    // Finishing the wizard leaves the result in data; it has to be copied into the model before
    // Save can send it.
    data.UpdateConfiguration();
    ASSERT_TRUE(model.Save());

    const CDataTable client = Read("SELECT Id, GroupType, TargetWidth, TargetHeight FROM TerminalServerGroups WHERE Name = 'Lobby'");
    ASSERT_EQ(client.GetRowCount(), 1);
    EXPECT_EQ(client.GetString(0, "GroupType"), "CAMERA");
    const int64_t id = client.GetInt64(0, "Id");
    // The order matters twice: the names are compared as a sequence, and the first row is taken to
    // be the overlay given a single camera.
    const CDataTable owners = Read("SELECT OverlayId FROM OverlayOwner WHERE GroupId = " + std::to_string(id) + " ORDER BY OverlayId");
    ASSERT_EQ(owners.GetRowCount(), 4);
    std::vector<std::string> names;
    for (int64_t row = 0; row < owners.GetRowCount(); ++row) {
        const std::string overlay = std::to_string(owners.GetInt64At(row, 0));
        const CDataTable name = Read("SELECT Value FROM Overlays WHERE Attribute = 'Name' AND OverlayId = " + overlay);
        // A missing or repeated name row becomes an empty string, which makes the comparison below
        // fail without reading a cell that is not there.
        names.push_back(name.GetRowCount() == 1 ? name.GetStringAt(0, 0) : "");
        EXPECT_EQ(Read("SELECT Value FROM Overlays WHERE Attribute = 'Custom' AND OverlayId = " + overlay).GetStringAt(0, 0),
                  "NO");
    }
    EXPECT_EQ(names, (std::vector<std::string>{"Overlay_1", "Overlay_2", "Overlay_3", "Overlay_4"}));
    const std::string first = std::to_string(owners.GetInt64At(0, 0));
    EXPECT_EQ(Read("SELECT Value FROM Overlays WHERE Attribute = 'Cameras' AND OverlayId = " + first).GetStringAt(0, 0),
              std::to_string(yard));
    // Two columns share the width, so one overlay takes 1 / 2, stored as text with six decimals.
    EXPECT_EQ(Read("SELECT Value FROM Overlays WHERE Attribute = 'Width' AND OverlayId = " + first).GetStringAt(0, 0),
              "0.500000");
    // Either camera is accepted, since the test does not fix which one is shown first.
    EXPECT_TRUE(initialForAll == std::to_string(door) || initialForAll == std::to_string(yard)) << initialForAll;
    EXPECT_EQ(Read("SELECT * FROM Overlays WHERE OverlayId < 0").GetRowCount(), 0);
    EXPECT_EQ(Read("SELECT * FROM Locks").GetRowCount(), 0);
}

} // namespace
