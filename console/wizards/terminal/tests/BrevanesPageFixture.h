/*
 * Sets up canned server replies in the constructor and builds a wizard around one "Brevanes" value
 * in Open. Open has to come first, since the other helpers read or click controls of the sheet and
 * look into the configuration it creates. It only constructs the sheet and does not run it.
 */
#pragma once
// A terminal wizard with the management-server page, over a server of three management servers
// (one without an address).
#include "TermPropWizardBrevanes.h"
#include "VyxListBox.h"
#include "VyxListControl.h"
#include "WizardFixture.h"

using Page = CTermPropWizardBrevanes;

struct BrevanesPageTest : WizardFixture
{
    BrevanesPageTest()
    {
        transport.AnswerContaining("SqlQuery", "NameServer", RowsReply(Rows({"NameServer"}, {})), -1);
        transport.AnswerContaining("SqlQuery", "FROM CorvisklineServers",
                                   RowsReply(Rows({"Id:3", "Name", "IPAddress"},
                                                  {{"1", "alpha", "10.0.0.1"}, {"2", "beta", "10.0.0.2"}, {"3", "gamma", ""}})),
                                   -1);
        // The column names here match those of the server rows above; a column added to one
        // belongs in the other too.
        transport.Answer("SqlQuery(\"PRAGMA table_info('CorvisklineServers');\", 0, 0)",
                         SchemaReply({{"Id", "integer"}, {"Name", "text"}, {"IPAddress", "text"}}), -1);
        transport.AnswerContaining("SqlQuery", "[AutoSync]", RowsReply(Rows({"AutoSync:3"}, {{"0"}})), -1);
        AnswerChecks();
    }
    // A terminal, or a group, whose "Brevanes" holds the value; inherited: imposed by group 50.
    void Open(const std::string& value, bool group = false, bool inherited = false)
    {
        if (group)
            MakeConfig<CGroupConfiguration>();
        else
            MakeConfig<CTerminalConfiguration>();
        // Stays empty for an own value; an entry for the attribute marks it as imposed by the
        // group.
        std::map<std::string, std::string> imposed;
        if (inherited) imposed["Brevanes"] = value;
        AddAttributeRow(config->Properties, "Brevanes", value, imposed);
        // The two flags ask for the management-server page and leave out the replacement page. The
        // modes 2 and 4 equal KIND_TERMINAL_GROUP and KIND_TERMINAL.
        sheet = std::make_unique<CTermPropWizard>("Terminal Properties", nullptr, true, false, group ? 2 : 4);
        // The sheet holds a plain pointer, so the configuration must outlive its use by the sheet.
        sheet->m_pConfig = config.get();
    }
    std::vector<std::string> Selected() const
    {
        std::vector<std::string> texts;
        Control<VyxListControl>(Page::IDC_SELECTED_BREVANES)->GetAllTexts(texts);
        return texts;
    }
    std::vector<std::string> Available() const
    {
        std::vector<std::string> texts;
        Control<VyxListBox>(Page::IDC_AVAILABLE_BREVANES)->GetAllStrings(texts);
        return texts;
    }
    void ClickControl(int id)
    {
        // A real mouse click near the top left corner, so that the button's own signals and the
        // page's handlers run; pending events are then processed before the test looks at the
        // result.
        QTest::mouseClick(Control<QAbstractButton>(id), Qt::LeftButton, {}, QPoint(4, 4));
        QCoreApplication::processEvents();
    }
    // Asks for the configuration's own value, where PagesFixture::Value asks GetValue.
    std::string Stored() const { return config->GetOwnValue("Brevanes"); }
};
