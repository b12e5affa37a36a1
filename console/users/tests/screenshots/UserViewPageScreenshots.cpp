// Pictures of the users folder's page and of a user's page over scripted rows, for visual review.
#include "NodeFixtures.h"
#include "RightPaneFixture.h"
#include "Screenshot.h"
#include "TreeIds.h"
#include "TreeItemData.h"
#include "UserViewPage.h"
#include "UsersViewPage.h"

#include <bit>

namespace {

// Events of 16 December 2026 as the history database stores their time.
std::string Events(bool names)
{
    // With names the rows also carry ObjectName, as the folder's log covers several users; the log
    // of a single user does without it.
    std::vector<std::vector<std::string>> rows;
    const char* events[][3] = {{"ann", "User Logged In at Press 1", "System"},
                               {"bob", "Password Changed", "admin"},
                               {"ann", "User Logged Out at Press 1", "System"}};
    int id = 41;
    for (const auto& [name, description, user] : events) {
        // The time is a floating-point day number whose 64 bits are passed as an integer, not
        // rounded to one. With id 41 it is 46372.66, then .67 and .68, so later ids have later
        // times. The id is raised only when the row is added below.
        const std::string time = std::to_string(std::bit_cast<int64_t>(46372.25 + id / 100.0));
        if (names)
            rows.push_back({std::to_string(id++), name, description, user, time});
        else
            rows.push_back({std::to_string(id++), description, user, time});
    }
    if (names) return RowsReply(Table({"id:int", "ObjectName", "Description", "User", "TimeStamp:int"}, rows));
    return RowsReply(Table({"id:int", "Description", "User", "TimeStamp:int"}, rows));
}

// Answers the query for the number of events and their highest id. It has to agree with Events,
// whose three rows have the ids 41 to 43, hence Counted(3, 43).
std::string Counted(int64_t count, int64_t maxId)
{
    return RowsReply(Table({"count:int", "maxid:int"}, {{std::to_string(count), std::to_string(maxId)}}));
}

class UserViewPageScreenshots : public RightPaneTest
{
protected:
    void TearDown() override { view.hide(); }
    // Takes one picture from a fresh start: show the page, enter the tab, save, leave. The answers
    // are dropped at the end, so each caller must script its replies again before the next
    // picture.
    void Picture(RightViewPage& page, int tab, TREEITEMDATA node, const QString& name)
    {
        entered = false;
        ShowPane(page);
        Enter(tab, node);
        SaveScreenshot(view, name);
        // The tab is left while the scripted answers still exist, so that calls made on leaving
        // can be answered.
        page.LeaveTab(tab, &server, &node);
        transport->ForgetAllAnswers();
        // Forgetting the answers removes this one as well, so it is put back for later calls.
        transport->Answer("Unadvise", "0", -1);
    }
};

TEST_F(UserViewPageScreenshots, TheUsersFolderAndAUser)
{
    server.Version = 13;
    TREEITEMDATA folder;
    folder.Kind = KIND_USERS_FOLDER;
    // Replies are picked by a piece of the query text, so each of the summary's two queries gets
    // its own rows.
    transport->AnswerContaining("SqlQuery", "usercount", RowsReply(Table({"usercount:int", "userloggedincount:int"}, {{"5", "2"}})));
    transport->AnswerContaining("SqlQuery", "FirstTime",
                                RowsReply(Table({"FirstTime:int", "FirstUser", "LastTime:int", "LastUser"},
                                                {{"1797300000", "ann", "1797400000", "bob"}})));
    UsersViewPage users;
    Picture(users, 0, folder, "UsersViewPage-Summary");

    transport->Answer("HistorySqlQuery", Counted(3, 43));
    // The narrower answer serves the query that asks for ObjectName; the plain one above serves
    // the count.
    transport->AnswerContaining("HistorySqlQuery", "ObjectName", Events(true), -1);
    UsersViewPage usersLog;
    Picture(usersLog, 1, folder, "UsersViewPage-EventLog");

    TREEITEMDATA ann;
    // The attribute replies below are built for the same id 12.
    ann.Id = 12;
    ann.Kind = KIND_USER;
    document.TerminalServerGroups.AddColumn("id", 3);
    document.TerminalServerGroups.AddColumn("Name", 1);
    const int64_t row = document.TerminalServerGroups.AddRows(1);
    // Matches the "3" in the user's TerminalServerGroup attribute below, so that the page can find
    // the name "Office RDP".
    document.TerminalServerGroups.SetInt64(row, "id", 3);
    document.TerminalServerGroups.SetString(row, "Name", "Office RDP");
    std::vector<AttributeRow> props;
    // Attribute rows are numbered from 1 in list order: the size is read before the row is added,
    // so Name gets 1 and CardNumber 2.
    for (const auto& [attribute, value] : std::vector<std::pair<std::string, std::string>>{
             {"Name", "ann"}, {"CardNumber", "0042"}, {"UseTerminalLogin", "NO"}, {"UseCKUserLogin", "NO"},
             {"WindowsUsername", "ann.w"}, {"Domain", "OFFICE"}, {"SelectTerminalServerGroups", "YES"},
             {"TerminalServerGroup", "3"}, {"UseTerminalSelectorSettings", "YES"}, {"ShowSelector", "YES"},
             {"AutoHideSelector", "NO"}, {"EnableGroupHotWindows", "YES"}, {"UseTerminalHotkeys", "YES"},
             {"UseTerminalMenuSettings", "NO"}, {"ShowMainMenu", "YES"}, {"AllowRestart", "NO"},
             {"InactivityTimeout", "120"}, {"ResetSessions", "NO"}, {"ActivateUserGroupOnLogin", "NO"},
             {"TerminalEffects", "0x0"}, {"MinimumPasswordLength", "8"}, {"Permissions", ""},
             {"AllowShadow", "YES"}, {"AllowInteractiveShadow", "NO"}})
        props.push_back({int64_t(props.size()) + 1, attribute, value, value, attribute == "AllowShadow" ? 7 : 0, 0});
    transport->AnswerContaining("execute", "\"UserProps\"", ExecReply(Attributes(12, props)), -1);
    transport->AnswerContaining("SqlQuery", "AccessGroups", RowsReply(Table({"Name"}, {{"Operators"}})));
    UserViewPage user(&view);
    Picture(user, UserViewPage::kConfiguration, ann, "UserViewPage-Configuration");

    // The earlier attributes were forgotten with the last picture; for the schedule tab the one
    // attribute Schedule is answered.
    transport->AnswerContaining("execute", "\"UserProps\"", ExecReply(Attributes(12, {{1, "Schedule", "NO", "NO"}})));
    UserViewPage schedule(&view);
    Picture(schedule, UserViewPage::kSchedule, ann, "UserViewPage-Schedule");

    transport->Answer("HistorySqlQuery", Counted(3, 43));
    // Matched on Description, because the rows for a single user have no ObjectName column.
    transport->AnswerContaining("HistorySqlQuery", "Description", Events(false), -1);
    UserViewPage log(&view);
    Picture(log, UserViewPage::kEventLog, ann, "UserViewPage-EventLog");
}

}  // namespace
