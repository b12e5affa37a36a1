/*
 * Runs the reboot test dialog against a scripted server and a manual clock. Start sends one query
 * whose rows fill the list; from then on a timer counts the seconds a terminal is down, while
 * table changes set states and count reboots. A downtime that reaches the typed limit adds a line
 * to the log and, if asked for, brings up a box. Hiding the dialog leaves the test running;
 * stopping it removes the timer, but changes still reach the list.
 */
#include "GoldenDump.h"
#include "ListCtrl.h"
#include "ListDump.h"
#include "RebootTestDlg.h"
#include "ScriptedServer.h"
#include "TableChangeMessage.h"
#include "TransportCall.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include <gtest/gtest.h>

#include <regex>

namespace {

// Terminal rows as the start query answers them.
std::string TerminalRows(const std::vector<std::array<std::string, 3>>& terminals)
{
    CDataTable table;
    table.AddColumn("TerminalId", 1);
    table.AddColumn("Value", 1);
    table.AddColumn("State", 1);
    for (const auto& terminal : terminals) {
        const int64_t row = table.AddRows(1);
        for (int64_t column = 0; column < 3; ++column) table.SetStringAt(row, column, terminal[size_t(column)]);
    }
    std::string bytes;
    table.ToBuffer(bytes);
    // The whole table travels as quoted bytes inside a one-line answer.
    return "0x00000000 results=" + QuoteText(bytes) + " retcode=0";
}

TableChangeMessage Change(std::string table, std::string operation, const std::vector<std::pair<std::string, std::string>>& pairs)
{
    TableChangeMessage change;
    change.server = "alpha";
    change.table = std::move(table);
    change.operation = std::move(operation);
    for (const auto& [name, value] : pairs) change.values.AddNameValue(name, value);
    return change;
}

// Mac and BrevaneIp are the same in every call; id and state vary. The operation matters too: an
// insert brings a state, a delete means down, and an update is ignored.
TableChangeMessage Monitor(const std::string& operation, const std::string& id, const std::string& state)
{
    return Change("MonitorConnections", operation, {{"Mac", "00:11"}, {"TerminalId", id}, {"State", state}, {"BrevaneIp", "10.0.0.1"}});
}

// Each test gets its own dialog, hidden until Start. The clock, transport, server and prompts
// belong to the base class, so they exist before the dialog and outlive it.
class RebootTest : public ScriptedServerTest
{
protected:
    void Start(const std::vector<std::array<std::string, 3>>& terminals)
    {
        // The answer has to be in place first, as Start sends its query at once.
        transport->Answer("SqlQuery", TerminalRows(terminals));
        dialog.Start(server);
    }
    // Reboots, downtime and state of the item.
    std::string Row(int item) const
    {
        // Columns 2 to 4: 0/2/DOWN reads as no reboots, two seconds down, state DOWN.
        const CListCtrl& list = dialog.GetList();
        return list.GetItemText(item, 2) + "/" + list.GetItemText(item, 3) + "/" + list.GetItemText(item, 4);
    }
    std::vector<std::string> LogLines() const
    {
        const std::string text = dialog.findChild<QPlainTextEdit*>("1129")->toPlainText().toStdString();
        std::vector<std::string> lines;
        size_t start = 0;
        // Takes only text closed by a newline, so an empty log gives no lines rather than one
        // empty line.
        for (size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) lines.push_back(text.substr(start, end - start));
        return lines;
    }
    void SetLimit(const char* text) { dialog.findChild<QLineEdit*>("1130")->setText(text); }

    RebootTestDlg dialog;
};

TEST_F(RebootTest, TheStartQueryAndTheFilledListEqualTheirGoldenFiles)
{
    EXPECT_TRUE(dialog.isHidden());
    EXPECT_FALSE(dialog.IsRunning());
    ExpectGolden("controls", "RebootTestDialog.txt", DumpDialog(dialog));
    Start({{{"101", "Press <1>", "UP"}}, {{"102", "Press 2", "DOWN"}}, {{"103", "Lathe", "BOOTING"}}});
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_TRUE(dialog.IsRunning());
    // One timer serves the whole list, not one per terminal.
    EXPECT_EQ(clock.GetTimerCount(), 1u);
    ExpectGolden("controls", "RebootTestStart.txt", transport->Calls().at(0) + "\n" + DumpList(dialog.GetList()));

    // A second start only shows the running test.
    dialog.hide();
    // Called directly, as no second answer is scripted; the call count below shows that no new
    // query went out.
    dialog.Start(server);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(transport->Calls().size(), 1u);
    EXPECT_EQ(dialog.GetList().GetItemCount(), 3);
}

TEST_F(RebootTest, ATerminalDownForTheLimitReportsOnceAndAgainForARaisedLimit)
{
    Start({{{"101", "Press 1", "UP"}}, {{"102", "Press 2", "DOWN"}}});
    SetLimit("3");
    clock.Advance(2000);
    EXPECT_EQ(Row(1), "0/2/DOWN");
    EXPECT_EQ(Row(0), "0/0/UP");
    EXPECT_TRUE(LogLines().empty());
    clock.Advance(1000);
    // The limit of 3 is reached at exactly three seconds down, so equal is enough.
    ASSERT_EQ(LogLines().size(), 1u);
    EXPECT_TRUE(std::regex_match(LogLines()[0], std::regex("\\w{3} \\w{3} [ \\d]\\d \\d\\d:\\d\\d:\\d\\d \\d{4} Terminal 102 "
                                                           "exceeded max downtime after 0 reboots")))
        << LogLines()[0];
    clock.Advance(5000);
    EXPECT_EQ(LogLines().size(), 1u);
    EXPECT_EQ(Row(1), "0/8/DOWN");

    // Raised above the downtime: the box too, now that it is asked for.
    SetLimit("10");
    dialog.findChild<QCheckBox*>("1083")->setChecked(true);
    prompts.ExpectBox(" Terminal 102 exceeded max downtime after 0 reboots", IDOK);
    // The downtime goes from 8 to 10 and meets the raised limit, so the same outage reports again.
    // The box comes up within this call and had to be announced before it.
    clock.Advance(2000);
    EXPECT_EQ(LogLines().size(), 2u);
    ASSERT_EQ(prompts.Boxes().size(), 1u);
    EXPECT_EQ(prompts.Boxes()[0].substr(0, 15), "Terminal Error|");

    // Clear Log empties it.
    dialog.findChild<QPushButton*>("1015")->click();
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(RebootTest, LimitsThatAreZeroOrNoNumberNeverReport)
{
    Start({{{"102", "Press 2", "DOWN"}}});
    // Three limits of three seconds each make the 9 below: the downtime runs on although nothing
    // is reported.
    for (const char* limit : {"0", "abc", ""}) {
        SetLimit(limit);
        clock.Advance(3000);
    }
    EXPECT_EQ(Row(0), "0/9/DOWN");
    EXPECT_TRUE(LogLines().empty());
}

TEST_F(RebootTest, UpFreezesTheDowntimeAndTheNextDownResetsItAndCountsAReboot)
{
    Start({{{"102", "Press 2", "DOWN"}}});
    clock.Advance(4000);
    dialog.OnTableChange(Monitor("insert", "102", "UP"));
    clock.Advance(3000);
    EXPECT_EQ(Row(0), "0/4/UP");
    dialog.OnTableChange(Monitor("insert", "102", "DOWN"));
    EXPECT_EQ(Row(0), "1/0/DOWN");
    clock.Advance(2000);
    EXPECT_EQ(Row(0), "1/2/DOWN");
    dialog.OnTableChange(Monitor("insert", "102", "BOOTING"));
    // A delete brings no state and is taken as DOWN. BOOTING and the delete together make one
    // reboot, from 1 to 2.
    dialog.OnTableChange(Monitor("delete", "102", ""));
    EXPECT_EQ(Row(0), "2/0/DOWN");
    // Updates and other tables change nothing.
    dialog.OnTableChange(Monitor("update", "102", "UP"));
    dialog.OnTableChange(Change("Users", "insert", {{"UserId", "102"}, {"Attribute", "Name"}, {"Value", "x"}}));
    EXPECT_EQ(Row(0), "2/0/DOWN");
    EXPECT_EQ(dialog.GetList().GetItemCount(), 1);
}

TEST_F(RebootTest, ChangesUpdateTheListWhileHiddenOrStoppedButOnlyARunningTestCounts)
{
    // Before any start, hidden.
    dialog.OnTableChange(Change("Terminals", "insert", {{"TerminalId", "7"}, {"Attribute", "Name"}, {"Value", "Early"}}));
    EXPECT_EQ(dialog.GetList().GetItemCount(), 1);
    // The start drops the early row: item 0 is terminal 102 afterwards.
    Start({{{"102", "Press 2", "DOWN"}}});
    // Closing only hides the window; the timer goes on and the downtime still grows.
    dialog.close();
    EXPECT_TRUE(dialog.isHidden());
    clock.Advance(1000);
    EXPECT_EQ(Row(0), "0/1/DOWN");

    dialog.findChild<QPushButton*>("1016")->click();
    EXPECT_FALSE(dialog.IsRunning());
    EXPECT_TRUE(dialog.isHidden());
    EXPECT_EQ(clock.GetTimerCount(), 0u);
    dialog.OnTableChange(Change("Terminals", "insert", {{"TerminalId", "205"}, {"Attribute", "Name"}, {"Value", "Saw"}}));
    dialog.OnTableChange(Change("Terminals", "insert", {{"TerminalId", "x9"}, {"Attribute", "Name"}, {"Value", "Odd"}}));
    dialog.OnTableChange(Change("Terminals", "insert", {{"TerminalId", "206"}, {"Attribute", "IP"}, {"Value", "10.0.0.6"}}));
    // This counts a reboot even with the test stopped, but without the timer the downtime stays 0
    // through the five seconds below.
    dialog.OnTableChange(Monitor("delete", "205", ""));
    // Missing pairs read as empty.
    dialog.OnTableChange(Change("MonitorConnections", "insert", {{"Mac", "00:11"}}));
    dialog.OnTableChange(Change("Terminals", "delete", {}));
    clock.Advance(5000);
    // Terminals 102, 205 and x9. The IP attribute adds no row, and the two changes with missing
    // pairs neither add nor remove one.
    ASSERT_EQ(dialog.GetList().GetItemCount(), 3);
    EXPECT_EQ(dialog.GetList().GetItemText(1, 0), "205");
    EXPECT_EQ(Row(1), "1/0/DOWN");
    // An id that is no number is shown as 0, while its name is kept.
    EXPECT_EQ(dialog.GetList().GetItemText(2, 0), "0");
    EXPECT_EQ(dialog.GetList().GetItemText(2, 1), "Odd");
    EXPECT_EQ(Row(0), "0/1/DOWN");
    dialog.OnTableChange(Change("Terminals", "delete", {{"TerminalId", "205"}, {"Attribute", "Name"}, {"Value", "Saw"}}));
    EXPECT_EQ(dialog.GetList().GetItemCount(), 2);

    // A new start reloads the list.
    Start({{{"301", "Drill", "UP"}}});
    // The old rows are replaced, and the columns are not added a second time.
    EXPECT_EQ(dialog.GetList().GetItemCount(), 1);
    EXPECT_EQ(dialog.GetList().GetColumnCount(), 5);
}

}  // namespace
