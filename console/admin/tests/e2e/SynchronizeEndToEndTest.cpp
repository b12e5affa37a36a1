// One synchronisation pass between two real servers: the source's firmware, capability file,
// configuration and module reach the destination, whose differences page then shows nothing
// left to copy.
#include "AdminIds.h"
#include "BrevaneUnderTest.h"
#include "ComSqlQuery.h"
#include "InstallFixtures.h"
#include "ListCtrl.h"
#include "RecordedTransportFactory.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "ServerInterface.h"
#include "SynchronizationWizard.h"
#include "SynchronizeBrevanes.h"
#include "VyxListBox.h"
#include "WizardDriver.h"

#include <gtest/gtest.h>

namespace {

// Keeps two running servers and the console's server list together for one test. Members are
// destroyed in reverse order of declaration, so the server list goes first and the two servers it
// talks to go last.
class SynchronizeEndToEnd : public ::testing::Test
{
protected:
    // A failed ASSERT ends SetUp, and googletest then skips the test body, so the body can rely on
    // both connections being open.
    void SetUp() override
    {
        // The source's own firmware and module, present from its start.
        ASSERT_TRUE(source.Stop().has_value());
        const std::string folder = source.File("");
        WriteFirmware(folder, "v7.5");
        WriteModule(folder, "77", "1.3");
        ASSERT_TRUE(source.Start("EnableSecurityGroups=0\n")) << source.Output();
        from = servers.AddServer(source.Address());
        to = servers.AddServer(destination.Address());
        for (CServer* server : {from, to}) {
            // The answer is queued before Connect, which raises the fingerprint question; each
            // server needs its own.
            prompts.ExpectBox("SHA-256 fingerprint", IDYES);
            ASSERT_EQ(server->Connect("root", kRootPassword), S_OK) << server->LastErrorText;
        }
        // Only the source's database gets these rows and the SMTP value, so the configurations
        // differ until the pass has copied them. Each server is listed under its address because
        // RunToDifferences finds the destination by that text.
        ASSERT_TRUE(from->SqlQueries({"INSERT INTO CorvisklineServers ([Name],[IPAddress],[Priority]) VALUES ('" +
                                          source.Address() + "','127.0.0.1',0)",
                                      "INSERT INTO CorvisklineServers ([Name],[IPAddress],[Priority]) VALUES ('" +
                                          destination.Address() + "','127.0.0.1',1)",
                                      "UPDATE BrevaneConfig SET [SMTPServer]='smtp.source.test'"}))
            << from->LastErrorText;
    }
    // Uses EXPECT because ASSERT cannot stand in a function that returns a value. After a failed
    // query the caller still gets a table, so tests check its row count.
    CDataTable Read(CServer& server, const std::string& sql)
    {
        CComSqlQuery query;
        query.SetSql(sql);
        CDataTable rows;
        EXPECT_TRUE(server.Query(query, rows)) << sql << ": " << server.LastErrorText;
        return rows;
    }
    // The wizard from the differences page of the destination: the page's rows, then the steps.
    int RunToDifferences(CSynchronizeBrevanes& sync, std::vector<std::string>& rows, std::function<void(CWizardSheet&)> then)
    {
        // The handler runs inside RunWizard below, so the locals and parameters it captures by
        // reference are still alive.
        prompts.ExpectDialog("PropertySheet", [&](QDialog& dialog) {
            auto& sheet = static_cast<CWizardSheet&>(dialog);
            dialog.show();
            QCoreApplication::processEvents();
            auto* list = sheet.GetActivePage()->Item<VyxListBox>(IDC_SYNC_DESTINATION);
            // Sets every row both ways, so a row that was selected beforehand cannot add a second
            // destination.
            for (int row = 0; row < list->count(); ++row)
                list->item(row)->setSelected(list->GetText(row) == destination.Address());
            ClickButton(sheet, ID_WIZNEXT);
            EXPECT_EQ(ShownPageOf(sheet), IDD_CONFIGURATION_DIFF);
            // Each row becomes "name|answer" from columns 0 and 3, such as "Configuration|No"
            // while the two sides differ.
            const CListCtrl& diff = *sheet.GetActivePage()->Item<CListCtrl>(IDC_DIFF_LIST);
            for (int item = 0; item < diff.GetItemCount(); ++item)
                rows.push_back(diff.GetItemText(item, 0) + "|" + diff.GetItemText(item, 3));
            then(sheet);
            return dialog.result();
        });
        return sync.RunWizard(from);
    }

    CBrevaneUnderTest source;
    CBrevaneUnderTest destination;
    CRecordedTransportFactory factory;
    CScriptedPrompts prompts;
    CServerInterface servers;
    CServer* from = nullptr;
    CServer* to = nullptr;
};

TEST_F(SynchronizeEndToEnd, OnePassCopiesFirmwareCapabilitiesConfigurationAndModules)
{
    CSynchronizeBrevanes sync(&servers, true, nullptr);
    std::vector<std::string> before;
    const int result = RunToDifferences(sync, before, [](CWizardSheet& sheet) {
        ClickButton(sheet, ID_WIZNEXT);
        EXPECT_EQ(ShownPageOf(sheet), IDD_SYNC_PREVIEW);
        ClickButton(sheet, ID_WIZFINISH);
    });
    EXPECT_EQ(result, ID_WIZFINISH) << ::testing::PrintToString(prompts.Boxes());
    // Proves that there was a difference to copy; otherwise the checks after the pass could
    // succeed without any work done.
    EXPECT_NE(std::find(before.begin(), before.end(), "Configuration|No"), before.end())
        << ::testing::PrintToString(before);

    const CDataTable smtp = Read(*to, "SELECT [SMTPServer] FROM BrevaneConfig");
    ASSERT_EQ(smtp.GetRowCount(), 1);
    EXPECT_EQ(smtp.GetStringAt(0, 0), "smtp.source.test");
    EXPECT_EQ(Read(*to, "SELECT [ModID] FROM Modules WHERE [ModID]='77'").GetRowCount(), 1);
    EXPECT_EQ(ReadBytes(destination.File("firmware.vyx")), ReadBytes(source.File("firmware.vyx")));
    EXPECT_EQ(ReadBytes(destination.File("77.mod")), ReadBytes(source.File("77.mod")));

    std::vector<std::string> after;
    CSynchronizeBrevanes again(&servers, true, nullptr);
    // This run only reads the differences: rejecting the sheet here means that Finish is never
    // clicked.
    RunToDifferences(again, after, [](CWizardSheet& sheet) { sheet.reject(); });
    // The loop below would accept an empty list without checking anything.
    ASSERT_FALSE(after.empty());
    for (const std::string& row : after) EXPECT_TRUE(row.ends_with("|Yes")) << row;
}

}  // namespace
