/*
 * Feeds the wizard pages with canned replies and turns what they show into text that a test can
 * compare. Most replies are tied to the full text of a query, so a changed column order, blank or
 * clause in the query needs the same change here. AddAttributes extends the configuration, Check
 * and Choose act as the user, and the dump functions and Calls report what came of it.
 */
#pragma once
// The wizard fixture with the server data the display-client, interface, hotkey, log-in, video
// and module pages read: display clients of every kind, terminal servers of each capability, the
// video modes of two models and a module catalogue; and dumps of the lists a page shows.
#include "ListCtrl.h"
#include "WizardFixture.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QListWidget>

// The constructor prepares only the common replies. AnswerVideo and AnswerServers are separate, to
// be called by tests whose pages read video modes or the server lists.
struct PagesFixture : WizardFixture
{
    PagesFixture()
    {
        AnswerWorld();
        AnswerFallomir();
        AnswerChecks(false);
        // The reply is the same whatever mode and model are asked for. It is one of the modes
        // AnswerVideo lists for RK-40-100 but not for TX-1, so the closest mode can be both found
        // and missing among a model's rows.
        transport.AnswerContaining("execute", "ChooseClosestVideoMode",
                                   ExecuteReply(Rows({"Mode"}, {{"1280x1024 60Hz 16M Colors"}})), -1);
        transport.Answer("execute", ExecuteReply(Rows({"Attribute", "Value", "Type"}, {})), -1);
    }

    // Front Desk (3) is the one display client with Fallomir.
    void AnswerFallomir()
    {
        // The ids are part of the query text, so "3,1" and "1,3" need a reply each. A test that
        // selects display clients in another combination or order has to add it here.
        for (const char* ids : {"3", "1", "1,2", "2", "3,1", "1,3", "2,1", "3,2", "3,1,2", "3,7", "7", "6", "3,6", "5", "4",
                                "3,1,6,4,5,7,8", "3,4,1", "3,1,6,4"}) {
            // Searches for the character 3, which works because the ids in the list have one
            // digit: "3,7" counts 1 and "7" counts 0. An id such as 13 would match as well.
            const bool fallomir = std::string(ids).find('3') != std::string::npos;
            AnswerAlways("SELECT count() FROM TerminalServerGroups WHERE [Fallomir]=1 AND [Id] IN (" + std::string(ids) + ")",
                         Rows({"count():3"}, {{fallomir ? "1" : "0"}}));
        }
    }

    // VIDEO rows of RK-40-100 out of text order and duplicated (two monitor counts), of TX-1 and
    // of PersonalComputer; every model for the override dialog.
    void AnswerVideo()
    {
        // Builds a reply table from rows given as mode, depth and monitor count, in that order.
        const auto modes = [](const std::vector<std::vector<std::string>>& rows) {
            CDataTable table = Rows({"mode", "depth", "monitors"}, {});
            for (const auto& row : rows) {
                const int64_t at = table.AddRows(1);
                table.SetString(at, "mode", row[0]);
                table.SetString(at, "depth", row[1]);
                table.SetString(at, "monitors", row[2]);
            }
            return table;
        };
        // Without an addition this text asks for the modes of all models; the replies for a single
        // model append their condition to it.
        const std::string select = "SELECT distinct [V1] as mode,[V4] as depth,[V5] as monitors FROM TerminalCapabilities "
                                   "WHERE [Attribute]='VIDEO'";
        // The first and the fifth row have the same mode and differ only in the monitor count, so
        // the "distinct" of the query keeps both. 1024x768 occurs with two rates at 64K and with a
        // second depth, which gives the dependent lists something to narrow.
        const std::vector<std::vector<std::string>> rakel = {{"1024x768 60Hz 64K Colors", "16", "1"},
                                                             {"800x600 60Hz 64K Colors", "16", "1"},
                                                             {"1024x768 75Hz 64K Colors", "16", "1"},
                                                             {"1024x768 60Hz 16M Colors", "24", "1"},
                                                             {"1024x768 60Hz 64K Colors", "16", "2"},
                                                             {"800x600 60Hz 256 Colors", "8", "1"},
                                                             {"1280x1024 60Hz 16M Colors", "24", "1"}};
        AnswerAlways(select + " and [Model]='RK-40-100'", modes(rakel));
        AnswerAlways(select + " and [Model]='TX-1'", modes({{"640x480 60Hz 256 Colors", "8", "1"}}));
        // These modes have no refresh rate in their text, in line with the video page, which hides
        // the rate list for this model.
        AnswerAlways(select + " and [Model]='PersonalComputer'",
                     modes({{"1024x768 64K Colors", "16", "1"}, {"800x600 64K Colors", "16", "1"}, {"1024x768 16M Colors", "24", "1"}}));
        // The reply without a model condition holds the seven RK-40-100 rows and two modes that
        // none of the single-model replies contain, one of them "FullScreen" with neither pixel
        // size nor rate.
        std::vector<std::vector<std::string>> all = rakel;
        all.push_back({"FullScreen 16M Colors", "24", "1"});
        all.push_back({"1600x1200 60Hz 16M Colors", "24", "1"});
        AnswerAlways(select, modes(all));
    }

    // Display clients of every kind; terminal servers with each capability.
    void AnswerServers()
    {
        transport.AnswerContaining("SqlQuery", "NameServer", RowsReply(Rows({"NameServer"}, {})), -1);
        for (const char* table : {"TerminalServers", "TerminalServerGroups"})
            transport.Answer("SqlQuery(\"PRAGMA table_info('" + std::string(table) + "');\", 0, 0)",
                             SchemaReply({{"Id", "integer"}, {"Name", "text"}}), -1);
        // The doubled blanks around the asterisk belong to the query text. The rows are written in
        // the order the query asks for, type descending and then name ascending, since a canned
        // reply is not sorted: WORKSTATION comes first, CAMERA last, and Front Desk before Ward
        // Desktops. The last column refers to the terminal servers 10 to 12 below.
        AnswerAlways("SELECT  *  FROM TerminalServerGroups ORDER BY [GroupType] DESC,[Name] ASC",
                     Rows({"Id:3", "Name", "GroupType", "Fallomir:3", "TerminalServers"},
                          {{"6", "Admin PCs", "WORKSTATION", "0", ""},
                           {"4", "Shadow Lobby", "VNC", "0", ""},
                           {"3", "Front Desk", "RDP", "1", "10"},
                           {"1", "Ward Desktops", "RDP", "0", "10;11"},
                           {"8", "Odd", "OTHER", "0", ""},
                           {"7", "Citrix Farm", "METAFRAME", "0", "11"},
                           {"2", "Nurses", "CDS", "0", "12"},
                           {"5", "Door Camera", "CAMERA", "0", ""}}));
        // Each server has exactly one capability: Alpha RDP, Beta Metaframe, Gamma device
        // services. Each of the filtered queries below therefore returns a single server. Gamma
        // has no address, which covers the empty case.
        const CDataTable servers = Rows({"Id:3", "Name", "IPAddress", "RDP:3", "Metaframe:3", "DeviceServices:3", "LoadBalanced:3"},
                                        {{"10", "Alpha", "127.0.0.10", "1", "0", "0", "0"},
                                         {"11", "Beta", "127.0.0.11", "0", "1", "0", "0"},
                                         {"12", "Gamma", "", "0", "0", "1", "0"}});
        AnswerAlways("SELECT [Id],[Name],[IPAddress] FROM TerminalServers ORDER BY [Name] ASC", servers);
        AnswerAlways("SELECT [Id],[Name],[IPAddress] FROM TerminalServers WHERE [RDP]=1 ORDER BY [Name] ASC",
                     Rows({"Id:3", "Name", "IPAddress"}, {{"10", "Alpha", "127.0.0.10"}}));
        AnswerAlways("SELECT [Id],[Name],[IPAddress] FROM TerminalServers WHERE [Metaframe]=1 ORDER BY [Name] ASC",
                     Rows({"Id:3", "Name", "IPAddress"}, {{"11", "Beta", "127.0.0.11"}}));
        // Id 6 is the only WORKSTATION entry, so the count is 1 exactly for the lists that contain
        // it. Other lists of ids have no reply from this loop.
        for (const auto& [ids, count] : std::map<std::string, std::string>{{"3", "0"}, {"3,6", "1"}, {"3,1", "0"}, {"1", "0"}, {"6", "1"}})
            AnswerAlways("SELECT count() FROM TerminalServerGroups WHERE [GroupType]='WORKSTATION' AND [Id] IN (" + ids + ")",
                         Rows({"count():3"}, {{count}}));
        AnswerAlways("SELECT [Id],[Name],[IPAddress] FROM TerminalServers WHERE [DeviceServices]=1 ORDER BY [Name] ASC",
                     Rows({"Id:3", "Name", "IPAddress"}, {{"12", "Gamma", ""}}));
    }

    // Attribute rows the default terminal lacks; an attribute in inherited takes that value from
    // group 50.
    void AddAttributes(const std::map<std::string, std::string>& values, const std::map<std::string, std::string>& inherited = {})
    {
        // The configuration must have been created before, as its property table is extended here.
        for (const auto& [attribute, value] : values) AddAttributeRow(config->Properties, attribute, value, inherited);
    }

    // Every multi-monitor row, all monitors in the mode given and nothing placed yet, as the
    // server's extended defaults give them.
    static std::map<std::string, std::string> MultiMonitorRows(const std::string& mode)
    {
        // The fixed rows describe a single screen on monitor 1, while the loop below still writes
        // rows for all five monitors and screens. Tests can raise "NumberOfScreens" without having
        // to add the missing rows.
        std::map<std::string, std::string> rows = {{"NumberOfScreens", "1"},         {"MainMonitor", "1"},
                                                   {"SentrelMainScreen", "1"},       {"VideoPortMapping", "1;2;3;4;5"},
                                                   {"VideoMode", mode},              {"UseTerminalMenuSettings", "NO"},
                                                   {"ShowMainMenu", "YES"},          {"ShowVirtualKeyboard", "NO"},
                                                   {"AllowRestart", "NO"},           {"Screen4_ServerGroups", ""},
                                                   {"Screen5_ServerGroups", ""}};
        // For k = 2 and a given mode this sets Monitor2_Video to the mode, Monitor2_XPosition and
        // Monitor2_YPosition to "0", and Screen2_Width, Screen2_Height and the other screen
        // numbers to "0". Monitors get a position only; screens get a size and a main monitor too.
        for (int k = 1; k <= 5; ++k) {
            const std::string m = "Monitor" + std::to_string(k), s = "Screen" + std::to_string(k);
            rows[m + "_Video"] = mode;
            for (const char* suffix : {"_XPosition", "_YPosition"}) rows[m + suffix] = "0";
            for (const char* suffix : {"_XPosition", "_YPosition", "_Width", "_Height", "_MainMonitor"}) rows[s + suffix] = "0";
            rows[s + "_AllowGroupMovement"] = "NO";
            rows[s + "_ShowSelector"] = "YES";
            rows[s + "_EnableTiling"] = "NO";
        }
        return rows;
    }

    // The page's combo boxes with their entries, lists with their rows and images, list boxes
    // with their lines and selections.
    static std::string DumpItems(const QWidget& window)
    {
        std::string text;
        // Visits only the direct children, in the window's own child order, so controls nested in
        // another widget do not appear.
        for (const QObject* child : window.children()) {
            const std::string id = child->objectName().toStdString();
            if (const auto* combo = qobject_cast<const QComboBox*>(child)) {
                text += "  " + id + " entries";
                for (int i = 0; i < combo->count(); ++i) text += " \"" + combo->itemText(i).toStdString() + "\"";
                // Marks a list without a choice. The chosen entry itself is not marked in this
                // line.
                text += combo->currentIndex() < 0 ? " (none chosen)\n" : "\n";
            } else if (const auto* list = dynamic_cast<const CListCtrl*>(child)) {
                text += "  " + id + " rows\n";
                for (int row = 0; row < list->GetItemCount(); ++row) {
                    text += "    [" + std::to_string(list->GetItemImage(row, 0)) + "]";
                    // A list without columns still has a first text per row, so at least one
                    // column is printed.
                    for (int column = 0; column < std::max(1, list->GetColumnCount()); ++column)
                        text += " \"" + list->GetItemText(row, column) + "\"";
                    text += list->IsItemSelected(row) ? " selected\n" : "\n";
                }
            } else if (const auto* box = qobject_cast<const QListWidget*>(child)) {
                text += "  " + id + " lines\n";
                for (int row = 0; row < box->count(); ++row)
                    text += "    \"" + box->item(row)->text().toStdString() + (box->item(row)->isSelected() ? "\" selected\n" : "\"\n");
            }
        }
        return text;
    }
    // Needs an open sheet, as it reads the window of the active page.
    std::string DumpPage() const { return DumpShown() + DumpItems(*sheet->GetActivePage()->GetWindow()); }
    static std::string DumpWholeDialog(const QDialog& dialog) { return DumpDialog(dialog) + DumpItems(dialog); }

    // A click on the box or button itself, not on the empty end of its row.
    void Check(int id)
    {
        QAbstractButton* button = Control<QAbstractButton>(id);
        // A click at the left edge, halfway down, lands on the box itself. Going through the mouse
        // instead of setChecked makes the button emit clicked, which the page handlers listen to.
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
        QCoreApplication::processEvents();
    }
    void Choose(int id, const QString& text)
    {
        auto* combo = Control<QComboBox>(id);
        const int index = combo->findText(text);
        // A failed assertion leaves only this function, so the calling test goes on with the old
        // choice. The text must match an entry exactly.
        ASSERT_GE(index, 0) << text.toStdString();
        combo->setCurrentIndex(index);
        // setCurrentIndex alone does not emit activated, the signal pages such as the video page
        // react to, so it is sent by hand.
        emit combo->activated(index);
    }
    std::string Value(const std::string& attribute) const { return config->GetValue(attribute); }
    std::string Calls() const
    {
        // One recorded call per line, in the order the transport returns them, so a test can
        // compare the whole exchange as one text.
        std::string calls;
        for (const std::string& call : transport.Calls()) calls += call + "\n";
        return calls;
    }
};
