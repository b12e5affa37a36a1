/*
 * Works the wizard's module page, its add dialog and its parameter dialog against canned SQL
 * answers, then checks the module entries and the queries sent. The fixture registers the answers
 * first; a test then makes a configuration and, where it needs the page, a sheet whose controls it
 * works inside Run. A dialog runs modally, so its handler is queued with ExpectDialog before the
 * call that opens it, and the handler's return value becomes the dialog's result. Changes are read
 * back from config->Modules or from the entry given to the dialog.
 */
#include "PagesFixture.h"

#include "FileList.h"
#include "TermPropWizardModuleList.h"
#include "TermPropWizardModuleProperties.h"
#include "TermPropWizardModules.h"
#include "VyxListControl.h"

#include <QDir>
#include <QListWidget>

#include <fstream>

namespace {

// The server's file list (dialog 171) and its Add button.
constexpr const char* kFileListDialog = "IDD_171";
constexpr int kFileListAdd = 1015;

// The filter of the catalogue for a terminal model, without advanced modules.
const std::string kTerminalFilter =
    "SELECT [Description] FROM Modules WHERE listcontains('Hidden',Visibility,';') = 0 AND "
    "listcontains('Advanced',Visibility,';') = 0 AND (listcontains('Terminal',Visibility,';') OR "
    "listcontains('WinKolt',Visibility,';') = 0)";

struct ModulesTest : PagesFixture
{
    ModulesTest()
    {
        AnswerAlways("SELECT count() as count FROM Modules", Rows({"count:3"}, {{"3"}}));
        // A Type holds several types separated by semicolons. The last row supplies the type with
        // a quote in it that the catalogue filter test chooses.
        AnswerAlways("SELECT [Type] FROM Modules", Rows({"Type"}, {{"Input;Touch"}, {"Printer"}, {"Touch;x') OR 1=1 --"}}));
        // The answer is deliberately not in alphabetical order: the add test expects Label
        // Printer, Serial Scanner, Touch Driver, so it fails if modules are added in the order of
        // this answer.
        AnswerAlways(kTerminalFilter, Rows({"Description"}, {{"Touch Driver"}, {"Label Printer"}, {"Serial Scanner"}}));
        const std::map<std::string, std::string> ids = {{"Touch Driver", "touch"}, {"Label Printer", "label"}, {"Serial Scanner", "scan"}};
        for (const auto& [description, id] : ids) {
            AnswerAlways("SELECT [ModId] FROM Modules WHERE [Description]='" + description + "'", Rows({"ModId"}, {{id}}));
            // Only zero or not zero matters here. The answer for touch is 2, yet the add test
            // finds 3 parameters, the number of rows in its table below; label's 0 leaves it
            // without parameters.
            AnswerAlways("SELECT count() as count FROM ModuleProperties WHERE [ModId]='" + id + "'",
                         Rows({"count:3"}, {{id == "label" ? "0" : "2"}}));
        }
        // One row for each way to edit a value: Port chooses from the capabilities of the terminal
        // model, Mode from the module's own list, and Calibration is typed in.
        const CDataTable touch = Rows({"ModId", "PropertyName", "Description", "DefaultValue", "Type"},
                                      {{"touch", "Port", "Touch port", "ttyS0", "TOUCH_PORT"},
                                       {"touch", "Mode", "Touch mode", "click", "LIST"},
                                       {"touch", "Calibration", "Calibration file", "", "FILE"}});
        // The double spaces belong to the query text under which the answer is registered.
        AnswerAlways("SELECT  *  FROM ModuleProperties WHERE [ModId]='touch'", touch);
        AnswerAlways("SELECT  *  FROM ModuleProperties WHERE [ModId]='scan'",
                     Rows({"ModId", "PropertyName", "Description", "DefaultValue", "Type"}, {{"scan", "Baud", "Baud", "9600", "TOUCH_BAUD"}}));
        AnswerAlways("SELECT  *  FROM ModuleProperties WHERE [ModId]='label'", Rows({"ModId", "PropertyName"}, {}));
    }
    void Open(const std::string& model = "RK-40-100")
    {
        // The configuration comes first, then the sheet. Run, Show and SelectRow need the sheet,
        // so a test that works the page calls Open before them.
        MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"MODEL", model}});
        MakeSheet();
    }
    // The own and inherited entries of a terminal of group 10.
    void GiveModules()
    {
        const auto entry = [this](const std::string& id, int32_t install, bool group, int32_t order) {
            CModuleConfiguration module(&server);
            module.ModId = id;
            module.Description = id;
            module.InstallId = install;
            module.FromGroup = group;
            module.Used = true;
            module.Order = order;
            config->Modules.push_back(module);
        };
        // Inherited and own entries are numbered separately, so both start at 1. The inherited
        // entry comes first and takes row 0 of the page; the own ones take rows 1 to 3.
        entry("inherited", 5, true, 1);
        entry("first", 6, false, 1);
        entry("second", 7, false, 2);
        entry("third", 8, false, 3);
    }
    std::string Order() const
    {
        // Writes each entry as id:order, with * when modified and x when removed, so "first:1*x"
        // is a removed entry of order 1. Removed entries still appear here although the page no
        // longer lists them.
        std::string text;
        for (const CModuleConfiguration& module : config->Modules)
            text += module.ModId + ":" + std::to_string(module.Order) + (module.Modified ? "*" : "") + (module.Removed ? "x" : "") + " ";
        return text;
    }
    // The cast is unchecked, so the module page must be the active one: call Show(IDD_MODULES)
    // first.
    void SelectRow(int row) { static_cast<CTermPropWizardModules&>(*sheet->GetActivePage()).SelectModule(row); }
    // Dialog 208 on the module, worked by the steps; its result.
    int RunProperties(CModuleConfiguration& module, std::function<void(QDialog&)> steps)
    {
        AnswerAlways("SELECT [PropertyName],[DefaultValue] FROM ModuleProperties WHERE [ModId]='touch'",
                     Rows({"PropertyName", "DefaultValue"}, {{"Port", "ttyS0"}, {"Mode", "click"}}));
        // The steps run while the dialog is open, and the click on button 1 then closes it. What a
        // step leaves unset in an edit field is therefore still there when Done is handled.
        prompts.ExpectDialog("IDD_208", [steps](QDialog& dialog) {
            steps(dialog);
            QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
            return dialog.result();
        });
        // The dialog works on the caller's entry by reference, so the caller sees the new values
        // once DoModal returns. The configuration and the module id have to be set before that
        // call.
        CTermPropWizardModuleProperties dialog(module);
        dialog.m_pConfig = config.get();
        dialog.m_strModId = "touch";
        return dialog.DoModal();
    }
};

// Install ids count down from -1 while Order counts up from 0, both following the order in which
// the modules are added. Each line of the result reads description, install id, order and number
// of parameters, so "Touch Driver -3 2 3 parameters" has order 2 and three parameters.
TEST_F(ModulesTest, ThreeModulesAddedGetThreeNegativeInstallIdsInOrder)
{
    Open();
    Run([&] {
        Show(IDD_MODULES);
        prompts.ExpectDialog("IDD_207", [](QDialog& dialog) {
            ExpectGolden("wizards/terminal", "ModuleListDialog.txt", DumpWholeDialog(dialog));
            auto* list = dialog.findChild<QListWidget*>(QString::number(IDC_MODULE_CHOICES));
            for (int row = 0; row < list->count(); ++row) list->item(row)->setSelected(true);
            QTest::mouseClick(dialog.findChild<QPushButton*>("1"), Qt::LeftButton);
            return dialog.result();
        });
        // Opens the dialog and returns only after the handler above has finished, so the new
        // entries can be read right away.
        Check(IDC_ADD_MODULE);
        std::string added;
        for (const CModuleConfiguration& module : config->Modules)
            added += module.Description + " " + std::to_string(module.InstallId) + " " + std::to_string(module.Order) + " " +
                     std::to_string(module.Properties.size()) + (module.HasProperties ? " parameters" : "") + "\n";
        EXPECT_EQ(added, "Label Printer -1 0 0\nSerial Scanner -2 1 1 parameters\nTouch Driver -3 2 3 parameters\n");
        ExpectGolden("wizards/terminal", "ModulesPage.txt", DumpPage());
        sheet->reject();
    });
}

// Each case pairs a model, a type and the advanced box with the exact query they must produce.
// OTHER has no condition at all, PersonalComputer demands WinKolt, and GROUP with the box ticked
// loses the Advanced condition. In the last case the quote inside the type must arrive doubled.
TEST_F(ModulesTest, TheCatalogueFilterOfEachModelAndAQuotedType)
{
    struct Case
    {
        const char* model;
        const char* type;
        bool advanced;
        std::string sql;
    } cases[] = {
        {"OTHER", "All Modules", false, "SELECT [Description] FROM Modules"},
        {"PersonalComputer", "All Modules", false,
         "SELECT [Description] FROM Modules WHERE listcontains('Hidden',Visibility,';') = 0 AND "
         "listcontains('Advanced',Visibility,';') = 0 AND listcontains('WinKolt',Visibility,';')"},
        {"GROUP", "All Modules", true,
         "SELECT [Description] FROM Modules WHERE listcontains('Hidden',Visibility,';') = 0 AND "
         "(listcontains('Terminal',Visibility,';') OR listcontains('WinKolt',Visibility,';') = 0)"},
        {"OTHER", "x') OR 1=1 --", false, "SELECT [Description] FROM Modules WHERE listcontains('x'') OR 1=1 --',Type,';')"},
    };
    for (const Case& c : cases) {
        MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"MODEL", c.model}});
        AnswerAlways(c.sql, Rows({"Description"}, {}));
        prompts.ExpectDialog("IDD_207", [&](QDialog& dialog) {
            // Forgets the queries sent while the dialog opened, so that the last call is the one
            // caused by the choices below.
            transport.ClearCalls();
            // A click in the middle of a wide check box can miss its box and label; the point (5,
            // 5) lies near its left edge.
            if (c.advanced)
                QTest::mouseClick(dialog.findChild<QCheckBox*>(QString::number(IDC_SHOW_ADVANCED)), Qt::LeftButton, {}, QPoint(5, 5));
            auto* types = dialog.findChild<QComboBox*>(QString::number(IDC_MODULE_TYPE));
            types->setCurrentText(c.type);
            // Qt emits activated only for a choice made by the user, not for setCurrentText, so
            // the test emits it itself.
            emit types->activated(types->currentIndex());
            EXPECT_EQ(transport.Calls().empty() ? "" : transport.Calls().back(), "SqlQuery(\"" + c.sql + "\", 0, 0)") << c.model;
            return int(IDCANCEL);
        });
        CTermPropWizardModuleList dialog;
        dialog.m_pConfig = config.get();
        EXPECT_EQ(dialog.DoModal(), IDCANCEL);
    }
}

// Rows 1 to 3 are the own modules below the inherited row 0. A refused move must leave no *
// behind, while a real one renumbers and marks both entries that change places.
TEST_F(ModulesTest, MovesKeepOwnModulesBelowInheritedOnesAndRenumber)
{
    Open();
    GiveModules();
    Run([&] {
        Show(IDD_MODULES);
        SelectRow(1);
        Check(IDC_MOVE_UP);
        EXPECT_EQ(Order(), "inherited:1 first:1 second:2 third:3 ") << "not above an inherited module";
        SelectRow(3);
        Check(IDC_MOVE_DOWN);
        EXPECT_EQ(Order(), "inherited:1 first:1 second:2 third:3 ") << "the last stays last";
        // Moving third from row 3 swaps it with second: third gets order 2, second gets 3, and the
        // moved module is now in row 2.
        SelectRow(3);
        Check(IDC_MOVE_UP);
        EXPECT_EQ(Order(), "inherited:1 first:1 third:2* second:3* ");
        EXPECT_TRUE(Control<VyxListControl>(IDC_MODULES)->IsItemSelected(2)) << "the moved row stays selected";
        SelectRow(0);
        EXPECT_FALSE(Control<QPushButton>(IDC_REMOVE_MODULE)->isEnabled());
        // The disabled button can't be clicked, so the handler is called directly to show that it
        // refuses an inherited module by itself.
        static_cast<CTermPropWizardModules&>(*sheet->GetActivePage()).OnRemove();
        SelectRow(1);
        Check(IDC_REMOVE_MODULE);
        // A removed entry stays in the configuration with its old order and is only marked; the
        // others are not renumbered, and the page shows three rows instead of four.
        EXPECT_EQ(Order(), "inherited:1 first:1*x third:2* second:3* ") << "an inherited module is never removed";
        EXPECT_EQ(Control<VyxListControl>(IDC_MODULES)->GetItemCount(), 3);
        EXPECT_EQ(sheet->GetActivePage()->OnWizardBack(), IDD_VIDEO);
        sheet->reject();
    });
}

// The page must rebuild its rows each time it is shown, even when neither parent nor model
// changed, and must find the entry to remove from the rows now shown. With the earlier list, row 1
// would be "first" instead of "beta".
TEST_F(ModulesTest, AListReplacedBetweenShowingsIsShownAndRemovedByWhatIsShown)
{
    Open();
    GiveModules();
    Run([&] {
        Show(IDD_MODULES);
        // What a Copy From on the Name page does: another list, the parent and the model unchanged.
        config->Modules.clear();
        for (const char* id : {"alpha", "beta"}) {
            CModuleConfiguration module(&server);
            module.ModId = module.Description = id;
            module.Used = true;
            // The size is taken before the entry is added, so alpha gets 1 and beta gets 2.
            module.Order = int32_t(config->Modules.size()) + 1;
            config->Modules.push_back(module);
        }
        // Shown again, as the sheet does when the user comes back to it.
        sheet->GetActivePage()->OnSetActive();
        std::vector<std::string> rows;
        Control<VyxListControl>(IDC_MODULES)->GetAllTexts(rows);
        EXPECT_EQ(rows, (std::vector<std::string>{"alpha", "beta"}));
        SelectRow(1);
        Check(IDC_REMOVE_MODULE);
        EXPECT_EQ(Order(), "alpha:1 beta:2*x ");
        sheet->reject();
    });
}

// Set changes only the dialog's list; the entry itself is written when Done closes the dialog. The
// three rows cover a choice from a filled list, a choice from an empty one, and a value typed
// without pressing Set.
TEST_F(ModulesTest, TheParameterDialogSetsValuesOnlyAtDone)
{
    Open();
    CModuleConfiguration module(&server);
    module.ModId = "touch";
    module.Description = "Touch Driver";
    module.InstallId = -1;
    module.HasProperties = true;
    // Fills Properties from the three touch rows with their default values, so Port starts as
    // ttyS0 and Mode as click.
    module.LoadParameters(-1);
    AnswerAlways("SELECT distinct [V1] FROM TerminalCapabilities WHERE [Attribute]='TOUCH_PORT' AND [Model]='RK-40-100'",
                 Rows({"V1"}, {{"ttyS0"}, {"ttyS1"}}));
    AnswerAlways("SELECT [PropertyValue] FROM ModulePropLists WHERE [ModId]='touch' AND [PropertyName]='Mode'", Rows({"PropertyValue"}, {}));
    const int result = RunProperties(module, [&](QDialog& dialog) {
        auto* list = dialog.findChild<VyxListControl*>(QString::number(IDC_PARAMETERS));
        // Emits the list's signal for a clicked row, which makes the dialog show the editor for
        // that parameter.
        const auto click = [list](int row) { emit list->clicked(list->model()->index(row, 0)); };
        const auto set = [&dialog] { QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(IDC_SET)), Qt::LeftButton); };
        click(0);
        ExpectGolden("wizards/terminal", "ModulePropertiesDialog.txt", DumpWholeDialog(dialog));
        dialog.findChild<QComboBox*>(QString::number(IDC_PARAMETER_CHOICE))->setCurrentText("ttyS1");
        set();
        EXPECT_EQ(list->GetItemText(0, 1), "ttyS1");
        EXPECT_EQ(module.Properties[0].Value, "ttyS0") << "the entry changes at Done";
        click(1);
        set();
        EXPECT_EQ(list->GetItemText(1, 1), "click") << "an empty choice list sets nothing";
        click(2);
        dialog.findChild<QLineEdit*>(QString::number(IDC_PARAMETER_VALUE))->setText("/cal/ward3");
    });
    EXPECT_EQ(result, IDOK);
    EXPECT_EQ(module.Properties[0].Value, "ttyS1");
    EXPECT_TRUE(module.Properties[0].Changed);
    EXPECT_EQ(module.Properties[1].Value, "click");
    // Set was pressed for Mode with nothing to choose, so the value is the same and the entry must
    // not count as changed.
    EXPECT_FALSE(module.Properties[1].Changed);
    EXPECT_EQ(module.Properties[2].Value, "/cal/ward3") << "a typed value is set at Done";
}

TEST_F(ModulesTest, AFileChosenAfterTheWizardEndedDuringThePickerIsNotUploaded)
{
    // Another console takes the MAC while the file picker of the server's file list is open.
    const std::string mac = "00:1a:2b:3c:4d:5e";
    const std::string path = QDir::tempPath().toStdString() + "/calibration.txt";
    // The temporary stream is closed at the end of this statement, so the file is complete on disk
    // before the picker returns its path.
    std::ofstream(path) << "points\n";
    MakeConfig<CTerminalConfiguration>({{"Name", "Desk-9"}, {"MODEL", "RK-40-100"}, {"MAC", mac}});
    MakeSheet();
    const int result = Run([&] {
        transport.ClearCalls();
        prompts.ExpectDialog(kFileListDialog, [&](QDialog& dialog) {
            // The callback runs while the picker is open and ends the wizard, because the MAC
            // equals the configured one. The picker still returns a real path, so only a check
            // made after it can stop the upload.
            prompts.ExpectFile(path, [&] { sheet->CloseIfMacMatches(mac); });
            QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(kFileListAdd)), Qt::LeftButton);
            return IDCANCEL;
        });
        FileList(&server, sheet->GetActivePage()->GetWindow()).GetFile();
    });
    // The sheet was closed from within the picker, not by a button, and Run returns 0 for that.
    EXPECT_EQ(result, 0);
    for (const std::string& call : transport.Calls()) EXPECT_EQ(call.find("upload"), std::string::npos) << call;
}

// With no row clicked, Set to default applies to all own values: ttyS3 goes back to ttyS0, while
// hover stays because FromGroup is set.
TEST_F(ModulesTest, SetToDefaultWithoutASelectedRowResetsEveryOwnValue)
{
    Open();
    CModuleConfiguration module(&server);
    module.ModId = "touch";
    module.InstallId = -1;
    module.LoadParameters(-1);
    module.Properties[0].Value = "ttyS3";
    module.Properties[1].Value = "hover";
    module.Properties[1].FromGroup = true;
    EXPECT_EQ(RunProperties(module, [](QDialog& dialog) {
                  QTest::mouseClick(dialog.findChild<QPushButton*>(QString::number(IDC_SET_DEFAULT)), Qt::LeftButton);
              }),
              IDOK);
    EXPECT_EQ(module.Properties[0].Value, "ttyS0");
    EXPECT_EQ(module.Properties[1].Value, "hover") << "a value taken from the group stays";
}

}  // namespace
