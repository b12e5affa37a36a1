/*
 * Drives the display client windows and their data model against a server under test, then checks
 * the stored rows with SQL. The console connection makes the changes and a second one, other,
 * reads them back, so the checks see what reached the server and not what the model holds in
 * memory. One test works through the list dialog and the wizard with scripted clicks, the other
 * calls the data classes directly. A dialog's script is queued in prompts before the step that
 * opens it.
 */
#include "BrevaneUnderTest.h"
#include "DataTable.h"
#include "RecordedTransportFactory.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "TSGroupConfiguration.h"
#include "ServersWizardIds.h"
#include "TSGroupData.h"
#include "TSGroupWizard.h"
#include "TSGroups.h"
#include "WizardSheet.h"

#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

class DisplayClientsEndToEnd : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The answer to the fingerprint box has to be queued before the first Connect, which can
        // raise it.
        prompts.ExpectBox("SHA-256 fingerprint", IDYES);
        ASSERT_EQ(console.Connect("root", kRootPassword), S_OK) << console.LastErrorText;
        ASSERT_EQ(other.Connect("nobody", kNobodyPassword), S_OK) << other.LastErrorText;
        model.SetServer(&console);
        model.LoadAll();
    }
    // The rows of a statement run by the second console.
    CDataTable Read(const std::string& sql)
    {
        CComSqlQuery query;
        query.SetSql(sql);
        CDataTable rows;
        // EXPECT and not ASSERT, because ASSERT returns without a value and cannot stand in a
        // function that returns rows.
        EXPECT_TRUE(other.Query(query, rows)) << sql;
        return rows;
    }
    // A new terminal-shadow client of the name, written into the model.
    void Add(const std::string& name, bool overlay)
    {
        CTSGroupData data(&console);
        // The counter steps down after use, so two new groups get different ids: from -1 the first
        // takes -1 and the next -2.
        data.SetGroupById(&model, model.NextTemporaryId--);
        data.SetName(name);
        data.SetGroupType("VNC");
        if (overlay) {
            data.SetUseOverlays(true);
            data.Overlays.AddOverlay(-1, true);
        }
        std::string message;
        // A failed ASSERT leaves this helper but not the test that called it.
        ASSERT_TRUE(data.Validate(&message)) << message;
        data.UpdateConfiguration();
    }
    // Gives -1 both for a missing name and for a duplicate one, so a check for an id above 0
    // catches either case.
    int64_t IdOf(const std::string& name)
    {
        const CDataTable rows = Read("SELECT Id FROM TerminalServerGroups WHERE Name = '" + name + "'");
        return rows.GetRowCount() == 1 ? rows.GetInt64At(0, 0) : -1;
    }

    // Members are built in this order and destroyed in reverse. The connections need the address
    // of brevane, and the model holds a pointer to console, so neither may move ahead of what it
    // uses.
    CBrevaneUnderTest brevane;
    CRecordedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer console{brevane.Address(), false};
    CServer other{brevane.Address(), false};
    CTSGroupConfiguration model;
};

TEST_F(DisplayClientsEndToEnd, TwoNewClientsAreSavedUnderTheirIdsWithAccessGroupsAndAnOverlayAndNoLock)
{
    // A new terminal-shadow client of the name, with one overlay (as the overlay layout page
    // adds it) when asked, finished on the options page.
    const auto expectClient = [this](const std::string& name, bool overlay) {
        // Name and overlay are captured by copy, since the script runs after expectClient has
        // returned and the string made from the literal is gone.
        prompts.ExpectDialog("PropertySheet", [name, overlay](QDialog& shown) {
            auto& sheet = static_cast<CTSGroupWizard&>(shown);
            sheet.show();
            QCoreApplication::processEvents();
            QTest::keyClicks(sheet.findChild<QLineEdit*>(QString::number(IDC_TSGROUP_NAME)), QString::fromStdString(name));
            sheet.findChild<QComboBox*>(QString::number(IDC_TSGROUP_KIND))->setCurrentIndex(1);
            QCoreApplication::processEvents();
            if (overlay) {
                sheet.Data->SetUseOverlays(true);
                sheet.Data->Overlays.AddOverlay(-1, true);
            }
            for (int button : {ID_WIZNEXT, ID_WIZFINISH}) {
                QTest::mouseClick(sheet.findChild<QPushButton*>(QString::number(button)), Qt::LeftButton);
                QCoreApplication::processEvents();
            }
            return sheet.result();
        });
    };
    CTSGroups groups(&console);
    prompts.ExpectDialog("IDD_326", [&](QDialog& dialog) {
        dialog.show();
        QCoreApplication::processEvents();
        // The wizard script is queued from inside the list dialog's script, just before the click
        // on Add that opens the wizard.
        for (const auto& [name, overlay] : {std::pair{"Lobby", true}, std::pair{"Gate", false}}) {
            expectClient(name, overlay);
            QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(IDC_TSGROUPS_ADD)), Qt::LeftButton);
            QCoreApplication::processEvents();
        }
        // Buttons are found by their control id as text, and "1" is IDOK.
        QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
        return dialog.result();
    });
    ASSERT_EQ(groups.DoModal(), IDOK);
    const int64_t lobby = IdOf("Lobby");
    const int64_t gate = IdOf("Gate");
    ASSERT_GT(lobby, 0);
    ASSERT_GT(gate, 0);
    EXPECT_NE(lobby, gate);
    for (int64_t id : {lobby, gate})
        EXPECT_EQ(Read("SELECT accessgroup FROM Permissions WHERE objecttype = 'terminalservergroup' AND objectid = " +
                       std::to_string(id))
                      .GetRowCount(),
                  1)
            << id;
    // Read without a filter, so the single row also shows that Gate, added without an overlay,
    // owns none.
    const CDataTable owners = Read("SELECT OverlayId, GroupId FROM OverlayOwner");
    ASSERT_EQ(owners.GetRowCount(), 1);
    EXPECT_EQ(owners.GetInt64At(0, 1), lobby);
    const int64_t overlay = owners.GetInt64At(0, 0);
    EXPECT_EQ(Read("SELECT Value FROM Overlays WHERE Attribute = 'Custom' AND OverlayId = " + std::to_string(overlay))
                  .GetStringAt(0, 0),
              "YES");
    // Ids below zero are temporary, so a row left here would mean an overlay was saved without
    // getting its final id.
    EXPECT_EQ(Read("SELECT * FROM Overlays WHERE OverlayId < 0").GetRowCount(), 0);
    EXPECT_EQ(Read("SELECT * FROM Locks").GetRowCount(), 0);
}

// In an SQL LIKE pattern an underscore stands for one arbitrary character, so a_b would match the
// stored axb. The name must be accepted beside axb, while A_B must be refused once a_b is stored.
TEST_F(DisplayClientsEndToEnd, AnUnderscoreMatchesOnlyItselfOnTheServerAndCaseIsIgnored)
{
    Add("axb", false);
    // The name must be on the server first, since the check within the model is switched off
    // below.
    ASSERT_TRUE(model.Save());
    CTSGroupData data(&console);
    data.SetGroupById(&model, model.NextTemporaryId--);
    data.NameCheckInModel = false;
    data.SetGroupType("VNC");
    data.SetName("a_b");
    std::string message;
    EXPECT_TRUE(data.ValidateName(message)) << message;
    data.UpdateConfiguration();
    ASSERT_TRUE(model.Save());
    CTSGroupData upper(&console);
    upper.SetGroupById(&model, model.NextTemporaryId--);
    upper.NameCheckInModel = false;
    upper.SetName("A_B");
    EXPECT_FALSE(upper.ValidateName(message));
    EXPECT_EQ(message, "Duplicate Display Client name");
}

} // namespace
