/*
 * Checks scheduled events through their whole life: the text describing a timetable, the row each
 * kind of event writes, the event made again from a row, the editors, and the merging of one
 * object's rows into the full table. Templates come from GetEventTypes and are owned by an array,
 * while the editors get a list of plain pointers into it, so the array must outlive the list.
 * Editor tests queue a callback for the dialog before calling Edit, then compare the stored
 * fields. A timetable is held as a repeat kind plus days, interval, date and time, and the kind
 * decides which of them count.
 */
#include "AdminIds.h"
#include "CoreIds.h"
#include "EventSchedule.h"
#include "EventScheduleSystemConfiguration.h"
#include "EventScheduleConfiguration.h"
#include "GoldenDump.h"
#include "ScheduledEventDataClassFactory.h"
#include "ScheduledSystemEventData.h"
#include "ScheduledTerminalEventData.h"
#include "ScheduledTerminalServerEventData.h"
#include "ScheduledUserEventData.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "ScheduleFixtures.h"
#include "Server.h"
#include "TableReplies.h"
#include "VyxListControl.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QDateTimeEdit>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <ctime>

namespace {

// A row as text, the parameter blob as its columns and values.
std::string DumpRow(const CDataTable& rows, int64_t row)
{
    // Values that are empty are left out, so the golden text shows just the columns that were set.
    std::string text;
    for (int64_t column = 0; column < rows.GetColumnCount(); ++column) {
        const std::string name = rows.GetColumnName(column);
        if (name == "StoredProcedureParams") {
            CDataTable parameters;
            // A blob that can't be read as a table, or has no columns, is skipped without a trace
            // in the text.
            if (parameters.FromBSTR(rows.GetBlobAt(row, column)) != 0 || parameters.GetColumnCount() == 0) continue;
            text += " params(";
            for (int64_t p = 0; p < parameters.GetColumnCount(); ++p)
                text += parameters.GetColumnName(p) + "=" + parameters.GetStringAt(0, p) + ";";
            text += ")";
            continue;
        }
        const std::string value = rows.GetStringAt(row, column);
        if (!value.empty()) text += " " + name + "=" + value;
    }
    return text;
}

class ScheduledEventsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The timetable texts use local time, so the zone and the format are fixed to make them
        // the same on any machine.
        UseUtcAndCTimeFormat();
    }

    CScriptedPrompts prompts;
};

TEST_F(ScheduledEventsTest, FormatScheduleReadsAnyTimetable)
{
    // Times are seconds: 9 * 3600 = 32400 is 09:00 on the first day of 1970, and adding 13 hours
    // gives 10:00 PM.
    const int64_t nine = 9 * 3600;
    // Four full days after January 1 is January 5, hence "day 05".
    const int64_t fifth = 4 * 86400;
    const int64_t march4 = 952128000; // 2000-03-04
    struct
    {
        // 0 is once, 1 weekly, 2 monthly, 3 yearly and 4 an interval. An unknown kind such as 5
        // still prints its time but no date.
        int repeating;
        // A bit mask that starts with Sunday as 1 and Monday as 2 and ends with Saturday as 64. So
        // 127 is every day and 62 (2+4+8+16+32) is Monday to Friday. Two days are written with
        // full names, six with short ones.
        int days;
        // Minutes: 90 is split into 1 hour and 30 minutes. Below an hour the hours are left out,
        // and for 1 the number is too.
        int64_t interval;
        // 4102444800 is January 1, 2100, beyond what 32 bits can hold. A value with no calendar
        // form gives empty text instead of failing.
        int64_t date;
        int64_t time;
        const char* text;
    } cases[] = {
        {1, 127, 0, 0, nine, " every day  at 09:00 AM"},
        {1, 62, 0, 0, nine, " every weekday  at 09:00 AM"},
        {1, 2 | 8, 0, 0, nine, " every Monday,Wednesday at 09:00 AM"},
        {1, 0, 0, 0, nine, " every  at 09:00 AM"},
        {1, 127 & ~64, 0, 0, nine, " every Mon,Tue,Wed,Thurs,Fri,Sun at 09:00 AM"},
        {4, 0, 90, 0, nine, " every 1 hours and 30 minutes"},
        {4, 0, 60, 0, nine, " every 1 hours and 0 minutes"},
        {4, 0, 1, 0, nine, " every  minute"},
        {4, 0, 0, 0, nine, " every 0 minutes"},
        {2, 0, 0, fifth, nine, " on day 05 at 09:00 AM"},
        {3, 0, 0, march4, nine + 13 * 3600, " on 03/04 at 10:00 PM"},
        {0, 0, 0, march4, nine, " on 03/04/00 at 09:00 AM"},
        {5, 0, 0, march4, nine, " on  at 09:00 AM"},
        // After January 2038, and times without a local form.
        {3, 0, 0, 4102444800, nine, " on 01/01 at 09:00 AM"},
        {0, 0, 0, INT64_MAX, INT64_MIN, " on  at "},
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatSchedule(c.repeating, c.days, c.interval, c.date, c.time, false), c.text) << c.text;
}

TEST_F(ScheduledEventsTest, EachKindWritesItsProcedureOrSqlPerNodeKind)
{
    // GetEventTypes appends, so one array collects the templates of all the node kinds below.
    CScheduledEventDataArray templates;
    CScheduledTerminalEventData::GetEventTypes(templates, 12, kEventNodeTerminal);
    CScheduledTerminalEventData::GetEventTypes(templates, 13, kEventNodeTerminalGroup);
    CScheduledTerminalServerEventData::GetEventTypes(templates, 21, kEventNodeTerminalServer);
    CScheduledUserEventData::GetEventTypes(templates, 31, kEventNodeUser);
    CScheduledUserEventData::GetEventTypes(templates, 32, kEventNodeUserGroup);
    CScheduledSystemEventData::GetEventTypes(nullptr, templates, kEventNodeServer);
    // A kind writes nothing of its own for a node kind it does not know.
    CScheduledTerminalEventData::GetEventTypes(templates, 14, 0);
    CDataTable rows = ScheduleRows();
    std::string dump;
    for (size_t i = 0; i < templates.size(); ++i) {
        CScheduledEventData& event = *templates[i];
        // Cycles through the repeat kinds 0 to 4, so that neighbouring templates write different
        // timetables.
        event.Repeating = int32_t(i % 5);
        // 34 is 2 + 32, Monday and Friday.
        event.Days = 34;
        // Larger than 2147483647, so a date squeezed into 32 bits would show up in the golden
        // text.
        event.Date = 2200000000;
        event.EventTime = 2200003600;
        event.Interval = 90;
        // The report template and the output file exist for system events only; for other kinds
        // the cast gives null.
        if (auto* system = dynamic_cast<CScheduledSystemEventData*>(&event)) {
            system->SelectedItem = "daily.rpt";
            system->OutputFile = "/var/out.csv";
        }
        const int64_t row = rows.AddRows(1);
        event.WriteRow(rows, row);
        // Weekly rows keep no date, the others no days.
        EXPECT_EQ(rows.GetInt64(row, event.Repeating == 1 ? "Date" : "Days"), 0);
        dump += event.DisplayName + ":" + DumpRow(rows, row) + "\n";
    }
    ExpectGolden("support", "ScheduledEventRows.txt", dump);
}

TEST_F(ScheduledEventsTest, RowsBecomeEventsOfTheirObjectsKind)
{
    CScriptedTransportFactory factory;
    CServer server("alpha", false);
    CScriptedTransport& transport = ConnectScripted(server, factory);
    CDataTable rows = ScheduleRows();
    // The reply to the question for an object's type attribute. The value "Group" turns a terminal
    // or user into its group kind.
    CDataTable type;
    type.AddColumn("Value", 1);
    type.AddRows(1);
    type.SetString(0, "Value", "Group");
    struct
    {
        const char* objectType;
        // Empty means that creating the event must not ask the server. Terminals and users need a
        // query to tell a single one from a group, the other types do not.
        std::string answer;
        int nodeKind;
    } cases[] = {
        {"terminal", RowsReply(type), kEventNodeTerminalGroup},
        // The terminal is gone: a plain event.
        {"terminal", "0 retcode=0", 0},
        {"user", RowsReply(type), kEventNodeUserGroup},
        {"terminalserver", "", kEventNodeTerminalServer},
        {"system", "", kEventNodeServer},
        {"camera", "", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.objectType);
        // Rows pile up in one table, so a row's index equals its case's index, which the checks
        // after the loop use.
        const int64_t row = rows.AddRows(1);
        rows.SetString(row, "ObjectType", c.objectType);
        rows.SetInt64(row, "ObjectId", 5);
        rows.SetString(row, "EventType", "DisableUser");
        rows.SetString(row, "SqlQuery", "kept");
        rows.SetInt64(row, "Repeating", 1);
        // A weekly event has no date. Creating the event also writes to the row, where 77 must
        // become 0.
        rows.SetInt64(row, "Date", 77);
        // Unreadable parameters must not stop the event from being made; a system event then has
        // an empty SelectedItem.
        rows.SetBlob(row, "StoredProcedureParams", CBlob(std::string_view("not a table")));
        if (!c.answer.empty()) transport.Answer("SqlQuery", c.answer);
        const auto event = CScheduledEventDataClassFactory().CreateFromRow(&server, rows, row);
        EXPECT_EQ(event->NodeKind, c.nodeKind);
        EXPECT_EQ(rows.GetInt64(row, "Date"), 0);
        EXPECT_TRUE(transport.Unused().empty());
        if (auto* system = dynamic_cast<CScheduledSystemEventData*>(event.get())) {
            EXPECT_EQ(system->SelectedItem, "");
        }
    }
    // Only the user group's row was rewritten: the others keep their SQL.
    EXPECT_EQ(rows.GetString(1, "SqlQuery"), "kept");
    // "DisableUser" is a type that users know, so row 2 gets its procedure. In row 1 the object
    // type is unknown, and the old SQL stays.
    EXPECT_EQ(rows.GetString(2, "StoredProcedure"), "DisableUser");
    EXPECT_TRUE(transport.Calls().at(0).find("[Attribute]='Type'") != std::string::npos);
}

TEST_F(ScheduledEventsTest, SetObjectIdRewritesOnlyForANewId)
{
    CEventScheduleTerminalConfiguration schedule;
    schedule.Rows = ScheduleRows();
    schedule.ObjectId = -1;
    CScheduledEventDataArray templates;
    CScheduledTerminalEventData::GetEventTypes(templates, -1, kEventNodeTerminal);
    for (const auto& event : templates) event->WriteRow(schedule.Rows, schedule.Rows.AddRows(1));
    // Resets the row states, so that whatever SetObjectId touches can be told apart.
    schedule.Rows.AcceptChanges();
    // The id is the same as before, so no row may be marked as changed.
    schedule.SetObjectId(-1, kEventNodeTerminal);
    for (int64_t row = 0; row < schedule.Rows.GetRowCount(); ++row) EXPECT_EQ(schedule.Rows.GetRowState(row), 0);
    schedule.SetObjectId(40, kEventNodeTerminal);
    std::string dump;
    for (int64_t row = 0; row < schedule.Rows.GetRowCount(); ++row) {
        EXPECT_GE(schedule.Rows.GetRowState(row), 1);
        dump += DumpRow(schedule.Rows, row) + "\n";
    }
    // The old id may not survive anywhere, including the SQL text and the stored parameters.
    // Changing the ObjectId column alone would not be enough; the statements have to be written
    // again with 40.
    EXPECT_EQ(dump.find("-1"), std::string::npos) << dump;
    EXPECT_NE(dump.find("TerminalId]=40"), std::string::npos) << dump;
}

// Runs the timetable editor through the prompts: the action sets the controls, then OK.
void ExpectEditor(CScriptedPrompts& prompts, const char* dialog, std::function<void(QDialog&)> action)
{
    // The action is captured by value because it runs later, when Edit opens the dialog.
    prompts.ExpectDialog(dialog, [action](QDialog& shown) {
        action(shown);
        // A result of 0 means that the dialog has not been accepted yet. OK is pressed only then,
        // so an action may also close the dialog itself.
        if (shown.result() == 0) Item<QPushButton>(shown, IDOK).click();
        return shown.result();
    });
}

TEST_F(ScheduledEventsTest, TheEditorStoresTheTimetableItShows)
{
    CScheduledEventDataArray templates;
    CScheduledTerminalEventData::GetEventTypes(templates, 12, kEventNodeTerminal);
    CScheduledEventList list;
    for (const auto& event : templates) list.push_back(event.get());
    // A copy, so that editing it leaves the template in the list as it was.
    CScheduledTerminalEventData event = static_cast<CScheduledTerminalEventData&>(*templates[2]);
    // Differs from the templates' id 12, so a change of type that took over the template's object
    // would be noticed.
    event.ObjectId = 99;
    event.ObjectType = "terminal";

    // A new event opens weekly without days; OK without a day is refused.
    prompts.ExpectDialog("IDD_395", [this](QDialog& shown) {
        EXPECT_TRUE(Item<QRadioButton>(shown, IDC_WEEKLY).isChecked());
        EXPECT_TRUE(Item<QGroupBox>(shown, IDC_DATE_GROUP).isHidden());
        // The box opens during the click, so it has to be expected before it.
        prompts.ExpectBox("Must select at least one day", IDOK);
        Item<QPushButton>(shown, IDOK).click();
        EXPECT_EQ(shown.result(), 0);
        Item<QPushButton>(shown, IDC_EVERY_DAY).click();
        // Another type keeps the event's object.
        Item<QComboBox>(shown, IDC_EVENT_TYPE).setCurrentText("Enable Terminal");
        Item<QPushButton>(shown, IDOK).click();
        return shown.result();
    });
    EXPECT_EQ(event.Edit(list), IDOK);
    EXPECT_EQ(event.Days, 127);
    EXPECT_EQ(event.EventType, "EnableTerminal");
    EXPECT_EQ(event.ObjectId, 99);

    // Check boxes run from Monday to Sunday, but the mask has Sunday as bit 0. Boxes 0 and 4 are
    // Monday and Friday, 2 + 32 = 34, and box 6 is Sunday, 1.
    const std::pair<std::vector<int>, int> days[] = {{{0, 4}, 34}, {{6}, 1}};
    for (const auto& [boxes, mask] : days) {
        ExpectEditor(prompts, "IDD_395", [boxes = boxes](QDialog& shown) {
            // The dialog opens with the days stored last time, so these are cleared first.
            for (int day = 0; day < 7; ++day) Item<QCheckBox>(shown, IDC_MONDAY + day).setChecked(false);
            for (int box : boxes) Item<QCheckBox>(shown, IDC_MONDAY + box).setChecked(true);
        });
        EXPECT_EQ(event.Edit(list), IDOK);
        EXPECT_EQ(event.Days, mask);
    }

    // Day 31, monthly: January 31 of this year at local midnight, and 31 again when reopened.
    ExpectEditor(prompts, "IDD_395", [](QDialog& shown) {
        Item<QRadioButton>(shown, IDC_MONTHLY).click();
        auto& day = Item<QLineEdit>(shown, IDC_DAY_OF_MONTH);
        EXPECT_FALSE(day.isHidden());
        // The field corrects itself while it is being set: 45 becomes 31 and an empty text becomes
        // 1.
        day.setText("45");
        EXPECT_EQ(day.text(), "31");
        day.setText("");
        EXPECT_EQ(day.text(), "1");
        day.setText("31");
    });
    EXPECT_EQ(event.Edit(list), IDOK);
    EXPECT_EQ(event.Repeating, 2);
    // Leaving the weekly kind clears the days picked earlier.
    EXPECT_EQ(event.Days, 0);
    // January is used because it has 31 days, so any day of the month can be stored in it and read
    // back.
    EXPECT_EQ(event.Date, QDateTime(QDate(QDate::currentDate().year(), 1, 31), QTime(0, 0)).toSecsSinceEpoch());
    // Reopens the dialog to check what it shows; ExpectEditor then presses OK.
    ExpectEditor(prompts, "IDD_395", [](QDialog& shown) { EXPECT_EQ(Item<QLineEdit>(shown, IDC_DAY_OF_MONTH).text(), "31"); });
    EXPECT_EQ(event.Edit(list), IDOK);

    // Intervals: 1 h 30 and 0 h 90 both store 90 and reopen as 1 and 30; 0 is refused.
    for (const auto& [hours, minutes] : {std::pair{"1", "30"}, std::pair{"0", "90"}}) {
        ExpectEditor(prompts, "IDD_395", [hours = hours, minutes = minutes](QDialog& shown) {
            Item<QRadioButton>(shown, IDC_TIME_INTERVAL).click();
            // An interval has no time of day, so the time field is hidden.
            EXPECT_TRUE(Item<QDateTimeEdit>(shown, IDC_TIME).isHidden());
            Item<QLineEdit>(shown, IDC_INTERVAL_HOURS).setText(hours);
            Item<QLineEdit>(shown, IDC_INTERVAL_MINUTES).setText(minutes);
        });
        EXPECT_EQ(event.Edit(list), IDOK);
        EXPECT_EQ(event.Interval, 90);
    }
    prompts.ExpectDialog("IDD_395", [this](QDialog& shown) {
        EXPECT_EQ(Item<QLineEdit>(shown, IDC_INTERVAL_HOURS).text(), "1");
        EXPECT_EQ(Item<QLineEdit>(shown, IDC_INTERVAL_MINUTES).text(), "30");
        // The second value is far beyond 32 bits once taken as hours. It must be refused like 0
        // rather than wrap round to some valid interval.
        for (const char* total : {"0", "99999999999"}) {
            Item<QLineEdit>(shown, IDC_INTERVAL_HOURS).setText(total);
            Item<QLineEdit>(shown, IDC_INTERVAL_MINUTES).setText("");
            prompts.ExpectBox("Interval must be greater the 0", IDOK);
            Item<QPushButton>(shown, IDOK).click();
        }
        // Both attempts were refused, so the result is still 0 and Edit returns it.
        return shown.result();
    });
    EXPECT_EQ(event.Edit(list), 0);
}

TEST_F(ScheduledEventsTest, ARepeatKindTheEditorDoesNotKnowOpensAsANewEventsAndIsNeverStoredAsNone)
{
    CScheduledEventDataArray templates;
    CScheduledTerminalEventData::GetEventTypes(templates, 12, kEventNodeTerminal);
    CScheduledEventList list;
    for (const auto& event : templates) list.push_back(event.get());
    // These lie outside the known kinds 0 to 4.
    for (const int stored : {-1, 5, 9}) {
        CScheduledTerminalEventData event = static_cast<CScheduledTerminalEventData&>(*templates[2]);
        event.Repeating = stored;
        ExpectEditor(prompts, "IDD_395", [stored](QDialog& shown) {
            EXPECT_TRUE(Item<QRadioButton>(shown, IDC_WEEKLY).isChecked()) << stored;
            // The dialog falls back to weekly, which is refused without a day, so days must be
            // picked before OK.
            Item<QPushButton>(shown, IDC_EVERY_DAY).click();
        });
        EXPECT_EQ(event.Edit(list), IDOK) << stored;
        // What is stored is the weekly kind that was shown, neither the unknown number nor 0.
        EXPECT_EQ(event.Repeating, 1) << stored;
    }
}

TEST_F(ScheduledEventsTest, TheSystemEditorShowsWhatEachTypeNeeds)
{
    CScheduledEventDataArray templates;
    // No server is given, so the report templates are filled in by hand below.
    CScheduledSystemEventData::GetEventTypes(nullptr, templates, kEventNodeServer);
    auto& report = static_cast<CScheduledSystemEventData&>(*templates[0]);
    report.Items.AddColumn("Description", 1);
    report.Items.AddColumn("Template", 1);
    report.Items.AddColumn("Type", 1);
    // "Mine" has the type "user" and must not be offered, which leaves two entries in the combo
    // box.
    for (const auto& [description, file, kind] : {std::tuple{"Daily", "daily.rpt", "system"},
                                                   std::tuple{"Mine", "mine.rpt", "user"},
                                                   std::tuple{"Weekly", "weekly.rpt", "system"}}) {
        const int64_t row = report.Items.AddRows(1);
        report.Items.SetString(row, "Description", description);
        report.Items.SetString(row, "Template", file);
        report.Items.SetString(row, "Type", kind);
    }
    CScheduledEventList list{templates[0].get(), templates[1].get()};
    // Edits go to a clone, so the template keeps its own values.
    auto event = templates[0]->Clone();
    auto& system = static_cast<CScheduledSystemEventData&>(*event);
    // Written in another case than "weekly.rpt", yet the dialog must still select that entry.
    system.SelectedItem = "WEEKLY.rpt";
    system.OutputFile = "/srv/weekly.csv";
    // A one-time event needs no days, so OK is accepted without picking any.
    system.Repeating = 0;
    ExpectEditor(prompts, "IDD_438", [](QDialog& shown) {
        auto& templatesList = Item<QComboBox>(shown, IDC_TEMPLATE);
        EXPECT_EQ(templatesList.count(), 2);
        EXPECT_EQ(templatesList.currentText(), "Weekly");
        EXPECT_EQ(Item<QGroupBox>(shown, IDC_OUTPUT_GROUP).title(), "Report Output File");
        EXPECT_TRUE(Item<QPushButton>(shown, IDC_BROWSE).isHidden());
        // An output file is already set, so automatic naming starts switched off.
        EXPECT_FALSE(Item<QCheckBox>(shown, IDC_AUTO_FILENAME).isChecked());
        templatesList.setCurrentIndex(0);
    });
    EXPECT_EQ(event->Edit(list), IDOK);
    // Index 0 shows "Daily", but what gets stored is its file name.
    EXPECT_EQ(system.SelectedItem, "daily.rpt");
    EXPECT_EQ(system.OutputFile, "/srv/weekly.csv");

    ExpectEditor(prompts, "IDD_438", [this](QDialog& shown) {
        // A change of type swaps the controls in the open dialog: the template list goes and the
        // browse button appears.
        Item<QComboBox>(shown, IDC_EVENT_TYPE).setCurrentText("Backup Configuration Database");
        EXPECT_EQ(Item<QGroupBox>(shown, IDC_OUTPUT_GROUP).title(), "Backup File");
        EXPECT_FALSE(Item<QPushButton>(shown, IDC_BROWSE).isHidden());
        EXPECT_TRUE(Item<QComboBox>(shown, IDC_TEMPLATE).isHidden());
        prompts.ExpectFile(std::string("/srv/backup.db"));
        Item<QPushButton>(shown, IDC_BROWSE).click();
        EXPECT_EQ(Item<QLineEdit>(shown, IDC_OUTPUT_FILE).text(), "/srv/backup.db");
        // Automatic naming disables the path field, and the path just chosen is dropped:
        // OutputFile is stored empty.
        Item<QCheckBox>(shown, IDC_AUTO_FILENAME).click();
        EXPECT_FALSE(Item<QLineEdit>(shown, IDC_OUTPUT_FILE).isEnabled());
    });
    EXPECT_EQ(event->Edit(list), IDOK);
    EXPECT_EQ(event->EventType, "BackupConfiguration");
    EXPECT_EQ(system.OutputFile, "");
}

} // namespace

namespace {

TEST_F(ScheduledEventsTest, ObjectRowsCopyOutAndTheirEditsMergeBack)
{
    CEventScheduleSystemConfiguration all;
    all.Rows = ScheduleRows();
    for (const auto& [id, type, object] : {std::tuple{1, "terminal", 5}, std::tuple{2, "terminal", 6}, std::tuple{3, "terminal", 5}}) {
        const int64_t row = all.Rows.AddRows(1);
        all.Rows.SetInt64(row, "id", id);
        all.Rows.SetString(row, "ObjectType", type);
        all.Rows.SetInt64(row, "ObjectId", object);
    }
    all.Rows.AcceptChanges();
    CEventScheduleTerminalConfiguration one;
    // Takes ids 1 and 3, which belong to object 5, and marks them unchanged. Id 2 belongs to
    // object 6 and stays behind.
    one.CopyObjectRows("terminal", 5, all);
    ASSERT_EQ(one.Rows.GetRowCount(), 2);
    EXPECT_EQ(one.Rows.GetRowState(0), 0);
    CEventScheduleTerminalConfiguration none;
    // A new object has no rows to copy.
    none.CopyObjectRows("terminal", -1, all);
    EXPECT_EQ(none.Rows.GetRowCount(), 0);

    // Row 1 is id 3. It is edited before row 0 is deleted, while its index is still certain.
    one.Rows.SetString(1, "EventType", "RebootTerminal");
    one.DeleteRowAt(0);
    const int64_t added = one.Rows.AddRows(1);
    one.Rows.SetString(added, "ObjectType", "terminal");
    one.Rows.SetInt64(added, "ObjectId", 5);
    // Carries over one deletion (id 1), one edit (id 3) and one new row: 3 - 1 + 1 = 3. Id 2 of
    // the other object moves up to row 0.
    all.MergeChanges(one);
    ASSERT_EQ(all.Rows.GetRowCount(), 3);
    EXPECT_EQ(all.Rows.GetInt64(0, "id"), 2);
    EXPECT_EQ(all.Rows.GetString(1, "EventType"), "RebootTerminal");
    // State 2 shows that the merged row still counts as newly added.
    EXPECT_EQ(all.Rows.GetRowState(2), 2);
}

} // namespace
