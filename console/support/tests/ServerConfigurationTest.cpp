/*
 * Runs the terminal-server list, its edit data, selection and name lists against a scripted
 * transport, so the statements they send can be compared as text. Replies are queued before the
 * call that uses them, and the recorded calls are checked afterwards. List() supplies three
 * servers without loading them; an edited server is attached to that list, changed and committed,
 * and Save() then sends the result. The schedule test follows this whole path, for a save that
 * succeeds and one that is refused.
 */
#include "NodeFixtures.h"
#include "ScheduleFixtures.h"
#include "ScheduledTerminalServerEventData.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"
#include "TableReplies.h"
#include "TerminalServerConfiguration.h"
#include "TerminalServerData.h"
#include "TerminalServerList.h"
#include "TerminalServerSelection.h"

#include <gtest/gtest.h>

namespace {

CDataTable TerminalServers()
{
    // Gamma has a host name in mixed case instead of an IP address, which lets the duplicate check
    // be tried with another spelling.
    CDataTable rows = Table({"Id:int", "Name", "IPAddress"},
                            {{"1", "Alpha", "10.1.1.1"}, {"2", "Beta", "10.1.1.2"}, {"3", "Gamma", "HOST.example"}});
    rows.AddKeyColumn("Id");
    return rows;
}

class ServerConfigurationTest : public ::testing::Test
{
protected:
    // A terminal-server list of the three servers, its name-server setting as given.
    std::unique_ptr<CTerminalServerConfiguration> List(bool nameServer)
    {
        // The reply has to be queued before the list is constructed, because construction asks for
        // the name-server setting. The calls are cleared at the end so that a test sees only what
        // it caused itself.
        transport.Answer("SqlQuery", nameServer ? RowsReply(Table({"NameServer"}, {{"ns1"}})) : "0");
        auto list = std::make_unique<CTerminalServerConfiguration>(&server);
        list->Rows = TerminalServers();
        transport.ClearCalls();
        return list;
    }

    // Members are initialized in this order, and the transport reference comes from connecting the
    // server through the factory, so it must stay after both.
    CScriptedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer server{"alpha", false};
    CScriptedTransport& transport = ConnectScripted(server, factory);
};

TEST_F(ServerConfigurationTest, DisplayNames)
{
    auto list = List(false);
    EXPECT_EQ(list->FormatDisplayName("Alpha", "10.1.1.1"), "Alpha (10.1.1.1)");
    EXPECT_EQ(list->FormatDisplayName("Alpha", ""), "Alpha");
    // GetDisplayName takes an Id and GetDisplayNameAt a row counted from 0. The same argument 2
    // therefore means Beta here and Gamma in the next check.
    EXPECT_EQ(list->GetDisplayName(2), "Beta (10.1.1.2)");
    EXPECT_EQ(list->GetDisplayNameAt(2), "Gamma (HOST.example)");
    // An unknown id gives an empty text, not an error.
    EXPECT_EQ(list->GetDisplayName(9), "");
    // Without an address column the name stands alone, just as it does for an empty address or
    // when a name server is used.
    list->AddressColumn.clear();
    EXPECT_EQ(list->GetDisplayName(2), "Beta");
    auto named = List(true);
    EXPECT_TRUE(named->UsesNameServer());
    EXPECT_EQ(named->GetDisplayName(1), "Alpha");
}

TEST_F(ServerConfigurationTest, RemovingAServerTakesOnlyItsIdOutOfTheTerminals)
{
    auto list = List(false);
    // Taking out 5 turns "3;5;7" into "3;7" and "5" into an empty value. "5;x" becomes empty as
    // well, because the part that is no id is not written back.
    transport.Answer("SqlQuery", RowsReply(Table({"Id:int", "Value"}, {{"1", "3;5;7"}, {"2", "5"}, {"4", "5;x"}})));
    transport.Answer("SqlQueries", "0 retcode=0");
    EXPECT_EQ(list->RemoveServerFromTerminals(5), 0);
    // One query finds the terminals and a single batch carries the three updates, one for each row
    // returned.
    EXPECT_EQ(transport.Calls(),
              (std::vector<std::string>{
                  "SqlQuery(\"SELECT [Id],[Value] FROM Terminals WHERE [Attribute]='TerminalServer' AND "
                  "listcontains(5,Value,';')\", 0, 0)",
                  "SqlQueries([\"UPDATE Terminals SET [Value]='3;7' WHERE [Id]=1\", \"UPDATE Terminals SET [Value]='' "
                  "WHERE [Id]=2\", \"UPDATE Terminals SET [Value]='' WHERE [Id]=4\"], \"\")"}));
}

TEST_F(ServerConfigurationTest, ATerminalUsesAServerOnlyThroughTheListItHasInUse)
{
    auto list = List(false);
    const CDataTable found = Table({"TerminalId:int"}, {{"10"}, {"11"}});
    // Terminal 10 lists server 5 but uses display clients; terminal 11 uses servers, not 5.
    CDataTable resolved = Attributes(10, {{1, "UseServerGroups", "YES", "YES"}, {2, "TerminalServer", "5", "5"}});
    // Terminal 11 carries 5 in one value and "15;25" in the other, and the latter is what counts.
    // 5 must not be found there merely because both entries end in that digit.
    const CDataTable second = Attributes(11, {{3, "UseServerGroups", "NO", "NO"}, {4, "TerminalServer", "5", "15;25", 2}});
    // Both terminals are answered by one reply, so the two rows of terminal 11 are appended to
    // those of terminal 10.
    resolved.AppendRows(second, 0, 2);
    transport.Answer("SqlQuery", RowsReply(found));
    transport.Answer("execute", ExecReply(resolved));
    EXPECT_FALSE(list->IsUsedByTerminals(5));
    // The properties of both terminals are requested in one execute call, not in one call for each
    // terminal.
    EXPECT_EQ(ReadableCall(transport.Calls().at(1)),
              "execute(\"TerminalProps\", id,Property: 10,TerminalServer | 11,UseServerGroups)");

    // The same data is asked about 25, which is in the list terminal 11 has in use. This shows
    // that the earlier false came from the id and not from the terminal being skipped.
    CDataTable using25 = resolved;
    transport.Answer("SqlQuery", RowsReply(found));
    transport.Answer("execute", ExecReply(using25));
    EXPECT_TRUE(list->IsUsedByTerminals(25));

    // In use by a display client alone.
    transport.Answer("SqlQuery", RowsReply(Table({"TerminalId:int"}, {})));
    // The terminals are asked about first; as none is found, the reply about the display client
    // groups decides.
    transport.Answer("SqlQuery", RowsReply(Table({"id:int"}, {{"4"}})));
    EXPECT_TRUE(list->IsInUse(7));
    EXPECT_EQ(transport.Calls().back(),
              "SqlQuery(\"SELECT [id] FROM TerminalServerGroups WHERE listcontains(7,TerminalServers,';')\", 0, 0)");
}

TEST_F(ServerConfigurationTest, AddressChecksAndValidation)
{
    const struct
    {
        // An empty message means that the data is valid. Id 2 is Beta itself, so its own address
        // is no duplicate, while id 9 is not in the list. Addresses are compared without regard to
        // case, a part above 255 is refused, and so is 0.0.0.0. With a name server the address may
        // be missing or already in use, but a name is still required.
        bool nameServer;
        int64_t id;
        std::string name;
        std::string address;
        std::string message;
    } cases[] = {
        {false, 2, "Beta", "10.1.1.2", ""},
        {false, 2, "Beta", "10.1.1.1", "IP Address is already used on server 'Alpha'"},
        {false, 9, "New", "host.EXAMPLE", "IP Address is already used on server 'Gamma'"},
        {false, 9, "New", "10.1.1.300", "Please enter a valid IP Address"},
        {false, 9, "New", "0.0.0.0", "Please enter a valid IP Address"},
        {false, 9, "", "10.1.1.9", "Please enter a terminal server name"},
        {true, 9, "New", "", ""},
        {true, 9, "New", "10.1.1.1", ""},
        {true, 9, "", "", "Please enter a terminal server name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name + " " + c.address);
        // Every case gets a new list, because the name-server setting is read during construction.
        auto list = List(c.nameServer);
        CTerminalServerData edited(&server);
        edited.Attach(list.get(), c.id);
        edited.SetString(0, "Name", c.name);
        edited.SetString(0, "IPAddress", c.address);
        std::string message;
        EXPECT_EQ(edited.Validate(message), c.message.empty());
        EXPECT_EQ(message, c.message);
    }
}

TEST_F(ServerConfigurationTest, AnEditedServerIsCommittedBackIntoItsList)
{
    auto list = List(false);
    CTerminalServerData existing(&server);
    existing.Attach(list.get(), 2);
    // ListRow counts from 0, so Id 2 is row 1. An id the list does not hold gives -1, and Commit()
    // then adds a row.
    EXPECT_EQ(existing.ListRow, 1);
    existing.SetString(0, "Name", "Beta2");
    existing.Commit();
    CTerminalServerData added(&server);
    added.Attach(list.get(), -1);
    EXPECT_EQ(added.ListRow, -1);
    added.SetString(0, "Name", "Delta");
    added.Commit();
    // Three servers and one addition make four: the edit of Beta was written to its existing row.
    // The new server can be found by its temporary id -1 before any save.
    ASSERT_EQ(list->Rows.GetRowCount(), 4);
    EXPECT_EQ(list->GetName(2), "Beta2");
    EXPECT_EQ(list->GetName(-1), "Delta");
}

// The quoted statements of the calls of one method, unescaped enough to read ids.
std::vector<std::string> CallsOf(const CScriptedTransport& transport, const std::string& method)
{
    std::vector<std::string> calls;
    // rfind with position 0 matches at the start only, so a method name inside a quoted statement
    // does not count.
    for (const std::string& call : transport.Calls())
        if (call.rfind(method + "(", 0) == 0) calls.push_back(call);
    return calls;
}

// The procedure parameters of a schedule row, as "column=value;".
std::string Parameters(const CDataTable& rows, int64_t row)
{
    // The parameters are a table of their own, packed into one field of the schedule row; its
    // first row holds the values. A field that cannot be unpacked gives a text no expectation
    // matches, so the test fails visibly.
    CDataTable parameters;
    if (parameters.FromBSTR(rows.GetBlob(row, "StoredProcedureParams")) != 0) return "unreadable";
    std::string text;
    for (int64_t column = 0; column < parameters.GetColumnCount(); ++column)
        text += parameters.GetColumnName(column) + "=" + parameters.GetStringAt(0, column) + ";";
    return text;
}

TEST_F(ServerConfigurationTest, ANewServersScheduleMovesToTheIdItsInsertGaveAndAFailureTakesTheServerBack)
{
    // Both passes make the same edits and differ in one reply, the one to the batch that saves the
    // list.
    for (const bool listSaved : {true, false}) {
        SCOPED_TRACE(listSaved ? "saved" : "the list's batch refused");
        auto list = List(false);
        // Takes the current temporary id and moves the counter on, as adding a server would, so
        // that a further new server could not get the same one.
        const int64_t temporary = list->NextTemporaryId--;
        // Loaded: a reboot an earlier console stored under the temporary id (id 7) and Gamma's
        // disable (id 8). Neither is this edit's.
        list->Schedule.Rows = ScheduleRows();
        // The templates are borrowed to write the stored rows: entry 2 becomes the reboot under
        // the temporary id, and entry 0 is redirected to server 3 before it is written.
        CScheduledEventDataArray stored;
        CScheduledTerminalServerEventData::GetEventTypes(stored, temporary, kEventNodeTerminalServer);
        stored.at(2)->WriteRow(list->Schedule.Rows, list->Schedule.Rows.AddRows(1));
        list->Schedule.Rows.SetInt64(0, "id", 7);
        stored.at(0)->ObjectId = 3;
        stored.at(0)->WriteRow(list->Schedule.Rows, list->Schedule.Rows.AddRows(1));
        list->Schedule.Rows.SetInt64(1, "id", 8);
        // Marks both rows as unchanged, as if just loaded. Without this they would count as new
        // and be inserted with the save.
        list->Schedule.Rows.AcceptChanges();
        // Kept for comparison after the save: this row has the same temporary ObjectId as the new
        // server's event, but its parameters must not be renumbered.
        const std::string storedReboot = Parameters(list->Schedule.Rows, 0);
        // Add Terminal Server: the Name page's "Schedule..." gives the new server an event.
        CTerminalServerData added(&server);
        added.Attach(list.get(), temporary);
        added.SetString(0, "Name", "Delta");
        added.Schedule.SetObjectId(temporary, kEventNodeTerminalServer);
        CScheduledEventDataArray templates;
        CScheduledTerminalServerEventData::GetEventTypes(templates, temporary, kEventNodeTerminalServer);
        // This row is not accepted, so it still counts as added. Commit() brings it into the
        // list's schedule, where it becomes row 2 behind the two stored ones.
        templates.at(0)->WriteRow(added.Schedule.Rows, added.Schedule.Rows.AddRows(1));
        added.Commit();
        // And Beta leaves the list: the terminals lose it only once the list is saved.
        list->DeleteRow(2);

        // The insert returns no rows; the new id 44 travels as the last insert id of the empty
        // table.
        CDataTable inserted = Table({"n:int"}, {});
        inserted.SetLastInsertRowId(44);
        transport.Answer("SqlQuery", RowsReply(inserted));
        // Replies are tied to a piece of the statement, so each batch gets the result meant for
        // it. The return code 19 refuses the deletion of Beta after the insert and the schedule
        // have already gone through.
        transport.AnswerContaining("SqlQueries", "ScheduledEvents", "0");
        transport.AnswerContaining("SqlQueries", "DELETE FROM TerminalServers", listSaved ? "0" : "0 retcode=19");
        if (listSaved) {
            // Only after a successful save are terminals that list Beta read and rewritten. In the
            // other pass the third batch is the one that takes the insert back.
            transport.Answer("SqlQuery", RowsReply(Table({"Id:int", "Value"}, {{"7", "2;3"}})));
            transport.AnswerContaining("SqlQueries", "Terminals SET", "0");
        } else {
            transport.Answer("SqlQueries", "0");
        }
        EXPECT_EQ(list->Save(), listSaved ? 0 : 19);

        // The order matters: the server is inserted first because its id is needed for the
        // schedule batch, and the batch for the list follows. The schedule batch must name 44 and
        // contain no trace of the temporary id.
        const auto batches = CallsOf(transport, "SqlQueries");
        ASSERT_GE(batches.size(), 2u);
        EXPECT_NE(CallsOf(transport, "SqlQuery").at(0).find("INSERT INTO TerminalServers"), std::string::npos);
        EXPECT_NE(batches[0].find("ScheduledEvents"), std::string::npos) << batches[0];
        EXPECT_NE(batches[0].find("44"), std::string::npos) << "the schedule row names the new id: " << batches[0];
        EXPECT_EQ(batches[0].find("-1"), std::string::npos) << batches[0];
        EXPECT_NE(batches[1].find("DELETE FROM TerminalServers"), std::string::npos) << batches[1];
        if (listSaved) {
            ASSERT_EQ(batches.size(), 3u);
            EXPECT_NE(batches[2].find("Terminals"), std::string::npos) << "the terminals follow the list: " << batches[2];
            EXPECT_EQ(list->GetName(44), "Delta");
        } else {
            // What the save inserted goes again, schedule and all; the list keeps its edits for the next OK.
            ASSERT_EQ(batches.size(), 3u);
            EXPECT_NE(batches[2].find("DELETE FROM TerminalServers WHERE"), std::string::npos) << batches[2];
            EXPECT_NE(batches[2].find("44"), std::string::npos) << batches[2];
            EXPECT_NE(batches[2].find("DELETE FROM ScheduledEvents"), std::string::npos) << batches[2];
            EXPECT_EQ(list->GetName(temporary), "Delta");
            // The row must still count as added, or the next save would not insert the server
            // again. For the same reason it is found under its temporary id, not under 44, which
            // has been deleted.
            EXPECT_EQ(list->Rows.GetRowState(list->FindRowById(temporary)), CDataColumn::StateAdded);
            // As Beta has not left the stored list, no terminal may lose it; the terminals are not
            // even read.
            for (const std::string& call : transport.Calls()) {
                EXPECT_EQ(call.find("FROM Terminals"), std::string::npos) << call;
            }
        }
        const CDataTable& events = list->Schedule.Rows;
        // Two stored events and one new one. The id is held twice in the new row, as ObjectId and
        // as the id parameter of its procedure, and both must agree: 44 after a save, the
        // temporary id after a refusal.
        ASSERT_EQ(events.GetRowCount(), 3);
        const int64_t id = listSaved ? 44 : temporary;
        EXPECT_EQ(events.GetInt64(2, "ObjectId"), id);
        EXPECT_EQ(Parameters(events, 2), "id=" + std::to_string(id) + ";user=Scheduler;");
        // After a refusal the event must go out again with the next save, so it keeps its added
        // state.
        if (!listSaved) {
            EXPECT_EQ(events.GetRowState(2), CDataColumn::StateAdded);
        }
        // The stored rows stay where they were and are neither sent nor inserted again.
        for (const int64_t row : {0, 1}) {
            EXPECT_EQ(events.GetInt64(row, "ObjectId"), row == 0 ? temporary : 3) << row;
            EXPECT_EQ(events.GetRowState(row), CDataColumn::StateUnchanged) << row;
        }
        EXPECT_EQ(Parameters(events, 0), storedReboot);
        // The undo batch also deletes from ScheduledEvents, so this covers it as well: neither
        // stored event may be named in any batch.
        for (const std::string& batch : batches) {
            EXPECT_EQ(batch.find("[id]=7"), std::string::npos) << batch;
            EXPECT_EQ(batch.find("[id]=8"), std::string::npos) << batch;
        }
        transport.ClearCalls();
    }
}

TEST_F(ServerConfigurationTest, SelectionSplitAndFilter)
{
    CTerminalServerSelection selection;
    selection.Rows = TerminalServers();
    CTableIdArray chosen;
    // 8 is not among the rows and disappears. The kept ids stay in the order chosen, "3;1", and
    // not in row order.
    for (int64_t id : {3, 8, 1}) chosen.Add(id);
    selection.SetSelection(chosen);
    CTableIdArray kept;
    CTableIdArray others;
    selection.GetSelectionSplit(kept, others);
    EXPECT_EQ(kept.ToString(), "3;1");
    EXPECT_EQ(others.ToString(), "2");

    EXPECT_EQ(selection.Query.GetSql(), "SELECT [Id],[Name],[IPAddress] FROM TerminalServers");
    // Each flag that is set adds one condition, joined with AND. Clearing them all removes the
    // WHERE clause again, so conditions do not pile up from one call to the next.
    selection.SetFilter(true, true, false, false);
    EXPECT_EQ(selection.Query.GetSql(), "SELECT [Id],[Name],[IPAddress] FROM TerminalServers WHERE [LoadBalanced]=1 AND [RDP]=1");
    selection.SetFilter(false, false, false, false);
    EXPECT_EQ(selection.Query.GetSql(), "SELECT [Id],[Name],[IPAddress] FROM TerminalServers");
}

TEST_F(ServerConfigurationTest, NameListsSkipPartsThatAreNoIds)
{
    CTerminalServerList names(&server);
    transport.Answer("SqlQuery", RowsReply(Table({"Id:int", "Name"}, {{"3", "Gamma"}, {"7", "Eta"}})));
    // "x" is no id and the second 3 is a repetition, so both are left out. 0 and 9 are ids without
    // a row and keep their places as empty names, giving four entries from six parts. One query
    // serves them all.
    names.SetFromIdList("3; x ;3;7;0;9");
    EXPECT_EQ(std::vector<std::string>(names.begin(), names.end()), (std::vector<std::string>{"Gamma", "Eta", "", ""}));
    EXPECT_EQ(transport.Calls(), std::vector<std::string>{"SqlQuery(\"SELECT [Id],[Name] FROM TerminalServers\", 0, 0)"});

    const CDataTable mine = Table({"UserId:int", "Value"}, {{"3", "Ann"}});
    CTerminalServerList users(&server, "Users", "UserId", "Value");
    // With a lookup table given, the name comes from its UserId and Value columns and no reply has
    // to be queued.
    users.SetLookupTable(&mine);
    users.AddById(3);
    EXPECT_EQ(users.front(), "Ann");
}

TEST_F(ServerConfigurationTest, FindGroupsContainingMatchesTheColumnExactly)
{
    auto list = List(false);
    // The query returns every group and the matching is done on the rows. Group 2 fails because
    // "rdp" differs in case, and group 3 because 15 is not 5.
    transport.Answer("SqlQuery", RowsReply(Table({"Id:int", "GroupType", "TerminalServers"},
                                                 {{"1", "RDP", "2;5"}, {"2", "rdp", "5"}, {"3", "RDP", "15"}, {"4", "RDP", "5"}})));
    CTableIdArray groups;
    // An id already in the array shows that matches are appended: 9 stays in front of 1 and 4.
    groups.Add(9);
    list->FindGroupsContaining(false, 5, "GroupType", "RDP", groups);
    EXPECT_EQ(groups.ToString(), "9;1;4");
    // With true as the first argument no further query is sent, so the number of calls stays at
    // one.
    list->FindGroupsContaining(true, 5, "GroupType", "RDP", groups);
    EXPECT_EQ(transport.Calls().size(), 1u);
}

} // namespace
