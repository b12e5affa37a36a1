// Pictures of the display-client, interface, hotkey, log-in, video and module pages and of their
// dialogs for visual review, saved under build/console/screenshots/; the golden dumps of the unit
// tests stay the assertions.
#include "PagesFixture.h"
#include "Screenshot.h"
#include "ScrambledPassword.h"
#include "TermPropWizardAppGroupOverride.h"
#include "TermPropWizardLogin.h"
#include "TermPropWizardModuleProperties.h"

namespace {

// Feeds the pages canned query replies, walks the terminal wizard through six pages and saves a
// picture of each, along with the dialogs that three of them open. Once the sheet is closed, the
// test opens two more dialogs directly with DoModal, on the same configuration. In both parts the
// handler for a dialog is registered before the step that opens it, and it cancels the dialog
// after saving it.
struct TerminalPagesScreenshots : PagesFixture
{
    TerminalPagesScreenshots()
    {
        AnswerServers();
        AnswerVideo();
        // The count of 2 agrees with the two rows that each of the next two replies holds; change
        // them together.
        AnswerAlways("SELECT count() as count FROM Modules", Rows({"count:3"}, {{"2"}}));
        AnswerAlways("SELECT [Type] FROM Modules", Rows({"Type"}, {{"Input;Touch"}, {"Printer"}}));
        AnswerAlways("SELECT [Description] FROM Modules WHERE listcontains('Hidden',Visibility,';') = 0 AND "
                     "listcontains('Advanced',Visibility,';') = 0 AND (listcontains('Terminal',Visibility,';') OR "
                     "listcontains('WinKolt',Visibility,';') = 0)",
                     Rows({"Description"}, {{"Touch Driver"}, {"Label Printer"}}));
        // These ports are the values for the TOUCH_PORT attribute, which the test's module names
        // in its Port property with ttyS0 as the current value.
        AnswerAlways("SELECT distinct [V1] FROM TerminalCapabilities WHERE [Attribute]='TOUCH_PORT' AND [Model]='RK-40-100'",
                     Rows({"V1"}, {{"ttyS0"}, {"ttyS1"}}));
    }
    // Saves the dialog of the name when it opens, then cancels it.
    void Picture(const std::string& dialog, const QString& file)
    {
        prompts.ExpectDialog(dialog, [file](QDialog& shown) {
            SaveScreenshot(shown, file);
            return int(IDCANCEL);
        });
    }
};

TEST_F(TerminalPagesScreenshots, EveryPageAndItsDialogs)
{
    MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"TerminalServerGroup", "3;1;6;4"}, {"UseContextKey", "YES"},
                                         {"GroupHotkeysEnabled", "YES"}});
    // The password is given in its scrambled form, as an attribute value, and not as plain text.
    AddAttributes({{"VideoMode", "1024x768 60Hz 64K Colors"}, {"Username", "nurse"}, {"Password", ScramblePassword("pw")},
                   {"Domain", "WARD"}, {"InitialProgramOptions", ""}, {"InitialProgramWorkingDir", ""},
                   {"EnableTiling", "YES"}, {"SelectorSize", "14"}, {"AutoHideSelector", "YES"},
                   {"TileOnGroupSelectorActivation", "NO"}, {"ShowMainMenu", "YES"}, {"AllowRestart", "NO"},
                   {"ShowVirtualKeyboard", "NO"}, {"TileInactiveTime", "30"}, {"TileShowGrid", "YES"}});
    // The override belongs to group 1, one of the four in the terminal's list, and sets the user
    // porter against the terminal's own nurse. The override dialog opened at the end uses the same
    // object type and id.
    config->Overrides.SetOverrideObject("TerminalServerGroup", 1);
    config->Overrides.SetAttribute("USERNAME", "porter");
    CModuleConfiguration module(&server);
    module.ModId = "touch";
    module.Description = "Touch Driver";
    // The module carries two properties of different kinds, a port and a file, for the properties
    // dialog opened at the end.
    module.HasProperties = true;
    module.Properties = {{"Port", "Touch port", "ttyS0", "TOUCH_PORT", "", false, false},
                         {"Calibration", "Calibration file", "/cal/ward3", "FILE", "", false, false}};
    config->Modules.push_back(module);
    MakeSheet();
    Run([&] {
        for (int page : {IDD_SERVERS, IDD_SERVER_GROUP_OPTIONS, IDD_HOTKEYS, IDD_LOGIN, IDD_VIDEO, IDD_MODULES}) {
            Show(page);
            SaveScreenshot(*sheet, QString("TerminalWizard-terminal-%1").arg(page));
            if (page == IDD_SERVER_GROUP_OPTIONS) {
                // Each Picture serves the Check right after it, so the pairs have to stay together
                // and in this order.
                Picture("IDD_386", "TerminalWizard-386");
                Check(IDC_SELECTOR_OPTIONS);
                Picture("IDD_643", "TerminalWizard-643");
                Check(IDC_TILING_OPTIONS);
                Picture("IDD_388", "TerminalWizard-388");
                Check(IDC_MAIN_MENU_OPTIONS);
            }
            if (page == IDD_HOTKEYS) {
                Picture("IDD_342", "TerminalWizard-342");
                Check(IDC_CHANGE_CLIENT);
            }
            if (page == IDD_MODULES) {
                Picture("IDD_207", "TerminalWizard-207");
                Check(IDC_ADD_MODULE);
            }
        }
        sheet->reject();
    });
    // The sheet is closed by now, so this dialog is not opened from a page: the test fills its
    // members itself and calls DoModal.
    prompts.ExpectDialog("IDD_650", [](QDialog& shown) {
        SaveScreenshot(shown, "TerminalWizard-650");
        return int(IDCANCEL);
    });
    CTermPropWizardAppGroupOverride override;
    // A plain pointer: the fixture's configuration has to outlive the dialog.
    override.m_pConfig = config.get();
    override.m_strOverrideObjectType = "TerminalServerGroup";
    override.m_nOverrideObjectId = 1;
    override.m_strCaption = "Override Settings for 'Ward Desktops' Display Client";
    override.DoModal();
    prompts.ExpectDialog("IDD_208", [](QDialog& shown) {
        SaveScreenshot(shown, "TerminalWizard-208");
        return int(IDCANCEL);
    });
    // Works on the module stored in the configuration, not on the local one it was made from; the
    // id set below is that module's ModId.
    CTermPropWizardModuleProperties properties(config->Modules.front());
    properties.m_pConfig = config.get();
    properties.m_strModId = "touch";
    properties.DoModal();
}

}  // namespace
