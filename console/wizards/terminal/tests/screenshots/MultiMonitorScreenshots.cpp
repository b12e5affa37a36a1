// Pictures of the multi-monitor, ICA, Windows client and workstation pages and their dialogs for
// visual review, saved under build/console/screenshots/; the unit tests' dumps stay the assertions.
#include "PagesFixture.h"
#include "Screenshot.h"

namespace {

// Feeds the pages canned query replies, walks the terminal wizard through eight pages and saves a
// picture of each, then of the dialogs that two of them open. The constructor queues the replies
// before the test builds a configuration and a sheet from them. Inside Run the loop shows a page,
// saves it and, where the page has dialogs, registers a handler with Picture before checking the
// control that opens the dialog. The handler saves the dialog and cancels it, so the loop can go
// on.
struct MultiMonitorScreenshots : PagesFixture
{
    MultiMonitorScreenshots()
    {
        AnswerServers();
        AnswerVideo();
        // The one group of this type is id 6, which the next reply names Admin PCs and which the
        // test puts first in the terminal's group list.
        transport.AnswerContaining("SqlQuery", "SELECT [id] FROM TerminalServerGroups WHERE [GroupType]='WORKSTATION'",
                                   RowsReply(Rows({"id:3"}, {{"6"}})), -1);
        transport.Answer("SqlQuery(\"SELECT [id],[Name] FROM TerminalServerGroups\", 0, 0)",
                         RowsReply(Rows({"id:3", "Name"}, {{"6", "Admin PCs"}, {"3", "Front Desk"}})), -1);
        transport.AnswerContaining("SqlQuery", "AS Name FROM VMObjectTree", RowsReply(Rows({"id:3"}, {})), -1);
        transport.AnswerContaining("SqlQuery", "FROM VMServer",
                                   RowsReply(Rows({"ServerId:3", "Attribute", "Value"}, {{"9", "Type", "VMWare"}, {"9", "Name", "vc.plant"}})),
                                   -1);
        // No rows but a named column: the query is answered, with an empty result.
        transport.AnswerContaining("SqlQuery", "FROM ConfigurationOverride WHERE", RowsReply(Rows({"Value"}, {})), -1);
        transport.AnswerContaining("SqlQuery", "FROM VMObject JOIN VMObjectIdMap",
                                   RowsReply(Rows({"ObjectId:3", "Property", "Value"},
                                                  {{"1", "Name", "vc"}, {"1", "Type", "VCenter"}, {"2", "Name", "DC1"},
                                                   {"2", "Type", "Datacenter"}, {"3", "Name", "ts-vm"}, {"3", "Type", "VirtualMachine"}})),
                                   -1);
        // The object ids are those of the property rows above, and ParentId chains them into a
        // tree: vc (1) at the root, DC1 (2) below it and ts-vm (3) below that.
        transport.AnswerContaining("SqlQuery", "VirtualObjectType FROM VMObjectTree JOIN VMObjectIdMap",
                                   RowsReply(Rows({"ObjectId:3", "ParentId:3", "VirtualObjectId", "VirtualObjectType"},
                                                  {{"1", "0", "vc", "VCenter"}, {"2", "1", "dc-1", "Datacenter"},
                                                   {"3", "2", "vm-12", "VirtualMachine"}})),
                                   -1);
    }
    void Picture(const std::string& dialog, const QString& file)
    {
        prompts.ExpectDialog(dialog, [file](QDialog& shown) {
            // A collapsed tree would show just its top nodes in the picture; a dialog without a
            // tree is saved as it opens.
            if (auto* tree = shown.findChild<QTreeWidget*>()) tree->expandAll();
            SaveScreenshot(shown, file);
            return int(IDCANCEL);
        });
    }
};

TEST_F(MultiMonitorScreenshots, EveryPageAndItsDialogs)
{
    std::map<std::string, std::string> rows = MultiMonitorRows("1024x768 60Hz 64K Colors");
    rows["NumberOfScreens"] = "3";
    rows["Screen1_ServerGroups"] = "6;3";
    rows["Screen2_ServerGroups"] = "1";
    rows["ExperienceSetting"] = "5";
    rows["RedirectDrives"] = "YES";
    rows["ICAEncryption"] = "RC5 (56 bit)";
    rows["PublishedAppName"] = "Charting";
    rows["ICABrowser"] = "127.0.0.20";
    rows.erase("Screen1_ServerGroups");
    rows.erase("Screen2_ServerGroups");
    MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"NumberOfMonitors", "3"}, {"TerminalServerGroup", "6;3;1"},
                                         {"Screen1_ServerGroups", "6;3"}, {"Screen2_ServerGroups", "1"}, {"UseContextKey", "YES"}});
    AddAttributes(rows);
    config->Overrides.SetOverrideObject("TerminalServerGroup", 6);
    // Two workstations parted by a semicolon; the last field of the second is empty, so the
    // picture covers an entry with that text and one without.
    config->Overrides.SetAttribute("Workstations", "PhysicalMachine,127.0.0.9,Desk A;PhysicalMachine,127.0.0.10,");
    MakeSheet();
    Run([&] {
        for (int page : {IDD_MULTI_MONITOR, IDD_MONITOR_LAYOUT, IDD_MULTI_MONITOR_TSG, IDD_SCREEN_OPTIONS, IDD_REDIRECT, IDD_METAFRAME,
                         IDD_PUBLISHED_APP, IDD_FINISH_DC_WS}) {
            Show(page);
            // The page's numeric id goes into the name, so no page overwrites the picture of
            // another.
            SaveScreenshot(*sheet, QString("TerminalWizard-terminal-%1").arg(page));
            if (page == IDD_SCREEN_OPTIONS) {
                // The handler has to be registered before the control is checked, since that step
                // opens the dialog.
                Picture("IDD_644", "TerminalWizard-644");
                Check(1550);
            }
            if (page == IDD_FINISH_DC_WS) {
                Picture("IDD_779", "TerminalWizard-779");
                Check(IDC_ADD_WORKSTATION);
                Picture("IDD_780", "TerminalWizard-780");
                Check(IDC_ADD_VIRTUAL);
            }
        }
        // Closes the sheet after the last page, from inside Run.
        sheet->reject();
    });
}

}  // namespace
