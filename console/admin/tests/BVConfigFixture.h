/*
 * Drives the wizard in memory, with replies matched to fragments of the queries it sends. A test
 * calls AnswerSettings first, then Run, which opens the sheet if there is none and performs the
 * given steps while it is shown. The helpers click and type on the page in view and read back
 * either its status line or the sheet's unsaved configuration. To go through the wizard twice in
 * one test, the old sheet has to be reset in between.
 */
#pragma once
// The server configuration wizard over a scripted server's settings: its settings row, two
// properties, three user groups, no scheduled events, and a tree of one group holding two
// terminals for the recipients page.
#include "BVConfigWizard.h"
#include "BrevaneFixture.h"
#include "WizardDriver.h"

#include <QAbstractButton>
#include <QLineEdit>

#include <map>
#include <memory>

class BVConfigFixture : public BrevaneTest
{
protected:
    // The settings row's values by column, the defaults unless changed.
    void AnswerSettings(std::map<std::string, std::string> changes = {},
                        std::vector<std::vector<std::string>> properties = {{"ShadowPort", "5900"}})
    {
        // Keys carry the column type after a colon, while changes are given by the bare name:
        // "MulticastPort" replaces the value of "MulticastPort:int". A change whose name is not
        // listed here has no effect.
        std::map<std::string, std::string> values = {
            {"id:int", "1"},           {"AutoSync:int", "0"},         {"AutoCreate:int", "1"},
            {"AllowUnknown:int", "1"}, {"AutoCreateMask", "AutoTerm"}, {"UnknownPassword", ""},
            {"SMTPServer", ""},        {"SMTPReturnPath", "brevane@localhost"},
            {"BrevaneStartStopEvent", ""}, {"TerminalServerConnectionEvent", ""}, {"TerminalConnectionEvent", ""},
            {"TerminalConfigEvent", ""}, {"InstallFirmwareEvent", ""}, {"InstallTermcapEvent", ""},
            {"EmailAddresses", ""},    {"MessageTerminals", ""},      {"EnableMulticast:int", "1"},
            {"EnableSmartMulticast:int", "1"}, {"MulticastAddress", "224.100.100.100"}, {"MulticastPort:int", "1758"},
            {"MulticastTTL:int", "60"}, {"IGMPVersion:int", "2"},     {"IGMPTTL:int", "1"},
            {"LogTime:int", "1"},      {"EventLogTime:int", "7"},     {"LogTermServMonitorEvents:int", "0"},
            {"LogTermMonitorEvents:int", "1"}, {"LogTermConfigEvents:int", "1"}, {"LogUserConfigEvents:int", "0"},
            {"MaxFirmwarePacketSize:int", "1432"}};
        std::vector<std::string> columns;
        std::vector<std::string> row;
        for (const auto& [column, value] : values) {
            const std::string name = column.substr(0, column.find(':'));
            columns.push_back(column);
            // Column and value are added in the same turn of the loop, so they stay paired
            // whatever order the map has.
            row.push_back(changes.count(name) ? changes[name] : value);
        }
        // Dropping the earlier replies lets a test call this again with other values. The
        // "Unadvise" reply goes with them and is therefore given again.
        transport.ForgetAllAnswers();
        transport.Answer("Unadvise", "0", -1);
        // The count of -1 keeps a reply in force for repeated queries. Fragments must match the
        // query text exactly, including the double spaces around the asterisk.
        const auto always = [this](const std::string& fragment, const std::string& reply) {
            transport.AnswerContaining("SqlQuery", fragment, reply, -1);
        };
        always("SELECT  *  FROM BrevaneConfig", RowsReply(Table(columns, {row})));
        always("PRAGMA table_info('BrevaneConfig')", SchemaReply({{"id", "integer", 1}}));
        always("SELECT  *  FROM SystemConfig", RowsReply(Table({"Property", "Value"}, properties)));
        always("PRAGMA table_info('SystemConfig')", SchemaReply({{"Property", "text", 1}, {"Value", "text", 0}}));
        // The masks are chosen for the rights tests. Against the default roles below (3, 4 and
        // 512), 1 is a part of Connect's 3, and 67 is 3 + 64, where 64 belongs to none of them.
        always("FROM BrevanePermissions",
               RowsReply(Table({"id:int", "GroupName", "Permissions:int"},
                               {{"1", "Corviskline Administrators", "4095"}, {"2", "nurses", "1"}, {"3", "Lab", "67"}})));
        always("PRAGMA table_info('BrevanePermissions')",
               SchemaReply({{"id", "integer", 1}, {"GroupName", "text", 0}, {"Permissions", "integer", 0}}));
        // rolesReply is read at this moment, so a test has to set it before calling
        // AnswerSettings.
        transport.AnswerContaining("execute", "GetBrevaneRoles",
                                   !rolesReply.empty() ? rolesReply
                                   : ExecReply(Table({"Name", "Description", "MaskValue:int", "MaskString"},
                                                     {{"Connect", "May connect", "3", "Connect"},
                                                      {"Shadow", "May shadow terminals", "4", "Shadow"},
                                                      {"Edit Terminals", "May edit terminals", "512", "Edit Terminals"}})),
                                   -1);
        always("FROM ScheduledEvents", RowsReply(Table({"id:int", "objecttype", "objectid:int"}, {})));
        always("PRAGMA table_info('ScheduledEvents')", SchemaReply({{"id", "integer", 1}}));
        // Terminal 10 has parent 0 and is the group; 20 and 21 lie under it. Names and types come
        // from two further queries keyed by the same ids, which makes 21 read as "Ward\Desk-2".
        always("SELECT [tree].[terminalid],[tree].[parentid] FROM Tree",
               RowsReply(Table({"terminalid:int", "parentid:int"}, {{"10", "0"}, {"20", "10"}, {"21", "10"}})));
        always("WHERE [Attribute]='Name'",
               RowsReply(Table({"TerminalId:int", "Value"}, {{"10", "Ward"}, {"20", "Desk-1"}, {"21", "Desk-2"}})));
        always("WHERE [Attribute]='Type'",
               RowsReply(Table({"TerminalId:int", "Value"}, {{"10", "Group"}, {"20", "Terminal"}, {"21", "Terminal"}})));
    }

    CBVConfigWizard& Open()
    {
        sheet = std::make_unique<CBVConfigWizard>(&server, "Corviskline Server Properties", nullptr);
        return *sheet;
    }
    int Run(std::function<void()> steps)
    {
        // An existing sheet is used again, so settings changed after it was opened need a reset
        // first.
        if (!sheet) Open();
        return RunSheet(prompts, *sheet, [this, steps] {
            // Traffic from opening the sheet is forgotten here, so the recorded calls are those
            // the steps caused.
            transport.ClearCalls();
            steps();
        });
    }
    void Next() { ClickButton(*sheet, ID_WIZNEXT); }
    // Next until the page of the dialog id shows.
    void GoTo(int dialog)
    {
        // The limit of ten keeps a page that refuses to be left from looping for good. The
        // assertion then fails, but it returns only from this helper and the calling test goes on.
        for (int step = 0; step < 10 && ShownPageOf(*sheet) != dialog; ++step) Next();
        ASSERT_EQ(ShownPageOf(*sheet), dialog);
    }
    template <class T>
    T* Control(int id) const
    {
        return sheet->GetActivePage()->Item<T>(id);
    }
    void ClickControl(int id)
    {
        // The click lands near the top left corner, because a check box wider than its label need
        // not react at its centre.
        QTest::mouseClick(Control<QAbstractButton>(id), Qt::LeftButton, {}, QPoint(4, 4));
        QCoreApplication::processEvents();
    }
    void Type(int id, const std::string& text)
    {
        auto* edit = Control<QLineEdit>(id);
        edit->selectAll();
        // Typing an empty text sends no keys, so the selected content has to be deleted
        // explicitly; otherwise the first key replaces it.
        if (text.empty()) QTest::keyClick(edit, Qt::Key_Delete);
        QTest::keyClicks(edit, QString::fromStdString(text));
        QCoreApplication::processEvents();
    }
    std::string Status() const { return Control<QLabel>(IDC_BVCONFIG_STATUS)->text().toStdString(); }
    // Reads the values the sheet holds, not what has been sent to the server.
    std::string Property(const std::string& name) const { return sheet->Configuration.GetProperty(name); }
    void AnswerSave()
    {
        // Saving goes out under another command than the reading queries, so it needs its own
        // reply.
        transport.Answer("SqlQueries", "0 retcode=0", -1);
    }

    std::unique_ptr<CBVConfigWizard> sheet;
    // The reply to "GetBrevaneRoles"; empty: a catalogue of three rights.
    std::string rolesReply;
};
