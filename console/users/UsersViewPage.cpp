/*
 * Fills a summary of user and log-in counts and adapts the shared event log to show all users.
 * FillTab picks the event log or FillSummary by m_currentTab. FillSummary sends several statements
 * in one query and reads their columns from row 0 of a single result, which is why LoginQuery
 * takes its column names from the caller: the first and last log-in must not share them.
 */
#include "UsersViewPage.h"

#include "EventLogListCtrlEx.h"
#include "LocalTimeFormat.h"
#include "Server.h"
#include "StringArrayEx.h"

#include <ctime>

namespace {

// The earliest or latest log-in with the user's name, under the names given.
std::string LoginQuery(const char* time, const char* user, const char* order)
{
    // With the limit of one row, "asc" yields the earliest log-in and "desc" the latest.
    CComSqlQuery query;
    query.SetTable("UserLogin", CConstructSql::StatementSelect);
    query.AddColumnAs("UserLogin.Time", time);
    query.AddColumnAs("Users.Value", user);
    // The inner join drops a log-in whose user has no Name row, so such a log-in is never the one
    // returned.
    query.AddJoinOn("Users", "Users.UserId = UserLogin.UserId and Users.Attribute = 'Name'", "", "join");
    query.AddOrderBy("time", order);
    query.SetLimit(1);
    return query.GetSql();
}

// Seconds since 1970 in the locale's "%c".
std::string LocalTime(const std::string& seconds)
{
    // Text that is empty or not a number becomes 0 and shows the start of 1970 in local time.
    const std::time_t time = std::time_t(std::strtoll(seconds.c_str(), nullptr, 10));
    std::tm local{};
    localtime_r(&time, &local);
    return FormatLocalTime("%c", local);
}

}  // namespace

UsersViewPage::UsersViewPage() : SummaryViewPage("user", "Attribute") {}

int UsersViewPage::SetupColumns(int tab, CServer* server, const TREEITEMDATA* item)
{
    SummaryViewPage::SetupColumns(tab, server, item);
    CEventLogListCtrlEx* list = GetEventLogList();
    if (tab != kEventLog || !list || list->GetColumnCount() == 0) return 0;
    // The log's first column names the user.
    const int width = list->GetColumnWidth(0);
    // The column is replaced rather than renamed; its width is read before the delete, or it would
    // be lost.
    list->DeleteColumn(0);
    list->InsertColumn(0, "Sentrel User Name", LVCFMT_LEFT, width);
    return 0;
}

void UsersViewPage::EnterTab(int tab, CServer* server, const TREEITEMDATA* item)
{
    // Set ahead of the base call so that the base already sees the new tab's interval.
    m_refreshInterval = tab == kSummary ? 15000 : tab == kEventLog ? 5000 : 1000;
    SummaryViewPage::EnterTab(tab, server, item);
}

void UsersViewPage::FillTab(CServer* server, const TREEITEMDATA* item)
{
    if (!server) return;
    if (m_currentTab == kEventLog)
        m_eventLog.Fill(server, item);
    else if (m_currentTab == kSummary)
        FillSummary(*server);
}

void UsersViewPage::FillSummary(CServer& server)
{
    CComSqlQuery users;
    users.SetTable("Users", CConstructSql::StatementSelect);
    users.AddColumnAs("count()", "usercount");
    // Users holds one row per attribute, so the count takes only rows with Attribute "Type" and
    // Value "User". Entries of another type are left out.
    users.AddWhereString("Attribute", "Type", "=", "AND", true);
    users.AddWhereString("Value", "User", "=", "", true);
    CComSqlQuery logins;
    logins.SetTable("UserLogin", CConstructSql::StatementSelect);
    logins.AddColumnAs("count()", "userloggedincount");
    // One round trip: the statements' columns come side by side in the first row.
    CComSqlQuery counters;
    counters.SetSql(CStringArrayEx({users.GetSql(), logins.GetSql()}, ';').Join());
    CDataTable counts;
    server.Query(counters, counts);
    // Returning before the rows are cleared keeps the last summary on screen when the connection
    // is lost.
    if (!server.IsConnected()) return;
    CDataTable extremes;
    // With a lower version extremes stays empty, and the log-in rows below are left out.
    if (server.Version >= 7) {
        CComSqlQuery query;
        query.SetSql(CStringArrayEx({LoginQuery("FirstTime", "FirstUser", "asc"), LoginQuery("LastTime", "LastUser", "desc")},
                                    ';').Join());
        server.Query(query, extremes);
    }
    const bool counted = counts.GetRowCount() > 0;
    const auto count = [&](const char* column) { return counted ? counts.GetString(0, column) : std::string(); };
    m_rows->clear();
    AddHeaderRow("User Stats", " ", 0);
    AddRow("Total Users", count("usercount"), 0);
    AddRow("Users Logged In", count("userloggedincount"), 0);
    if (extremes.GetRowCount() > 0) {
        const auto at = [&](const char* user, const char* time) {
            return extremes.GetString(0, user) + " at " + LocalTime(extremes.GetString(0, time));
        };
        AddRow("", "", 0);
        AddRow("User Logged In Last", at("LastUser", "LastTime"), 0);
        // The longest log-in is the one with the earliest time: of log-ins at 1000 and 5000,
        // FirstTime is 1000 and LastTime is 5000.
        AddRow("User Logged In Longest", at("FirstUser", "FirstTime"), 0);
    }
    ShowItems();
}
