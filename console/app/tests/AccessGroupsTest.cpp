/*
 * Drives the access group dialogs and the members table with scripted server replies and scripted
 * prompts. Each test queues the replies in the order the code asks for them and registers the
 * dialog and box handlers before the click that needs them. Handlers nest as the dialogs do: the
 * one for an inner dialog is registered while the outer one runs. The calls made to the server are
 * then compared with expected text or golden dumps.
 */
#include "CoreIds.h"
#include "GoldenDump.h"
#include "NodeFixtures.h"
#include "PermissionGroupMembersConfiguration.h"
#include "PermissionGroups.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"
#include "VyxIndexedListControl.h"
#include "VyxListBox.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Controls carry their numeric id as object name. A missing id or a wrong type throws, which fails
// the test at once instead of leading to a null dereference.
template <class T>
T& Item(QDialog& dialog, int id)
{
    T* item = dialog.findChild<T*>(QString::number(id));
    if (!item) throw std::runtime_error("no control " + std::to_string(id));
    return *item;
}

void Click(QDialog& dialog, int id) { QTest::mouseClick(&Item<QPushButton>(dialog, id), Qt::LeftButton); }

std::vector<std::string> Texts(const VyxListControl& list)
{
    std::vector<std::string> texts;
    list.GetAllTexts(texts);
    return texts;
}

// Sets the state of every item, so items not named lose a selection left by an earlier step.
void Select(VyxIndexedListControl& list, const std::vector<std::string>& names)
{
    for (int item = 0; item < list.GetItemCount(); ++item)
        list.SetItemSelected(item, std::find(names.begin(), names.end(), list.GetItemText(item)) != names.end());
}

const std::string kPermissionsSchema = SchemaReply(
    {{"id", "integer", 1}, {"accessgroup", "integer", 0}, {"objecttype", "text", 0}, {"objectid", "integer", 0}});

// The row 70, 2, terminal, 12 makes terminal 12 a member of access group 2 and has 70 as its own
// id.
CDataTable PermissionRows(const std::vector<std::vector<std::string>>& rows)
{
    return Table({"id:int", "accessgroup:int", "objecttype", "objectid:int"}, rows);
}

class AccessGroupsTest : public ::testing::Test
{
protected:
    void ScriptStart()
    {
        // Only Unrestricted has SystemGroup set; the refused deletion further down depends on it.
        transport.Answer("SqlQuery", RowsReply(Table({"id:int", "name", "SystemGroup:int"},
                                                     {{"1", "Unrestricted", "1"}, {"2", "Ward", "0"}, {"3", "Lobby", "0"}})));
        transport.Answer("SqlQuery", SchemaReply({{"id", "integer", 1}, {"name", "text", 0}, {"SystemGroup", "integer", 0}}));
    }

    // The members' load: terminals and users, then the group's rows.
    void ScriptMembers(const CDataTable& terminals, const CDataTable& rows)
    {
        transport.Answer("execute", ExecReply(terminals));
        // The users' query gets a bare success, so no user is a member.
        transport.Answer("execute", "0");
        transport.Answer("SqlQuery", RowsReply(rows));
        transport.Answer("SqlQuery", kPermissionsSchema);
    }

    CScriptedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer server{"alpha", false};
    // Must stay last: members are built in declaration order, and this initialiser uses both
    // server and factory.
    CScriptedTransport& transport = ConnectScripted(server, factory);
};

TEST_F(AccessGroupsTest, MembersInheritedThroughAMemberGroupAreShownButNeverStored)
{
    CPermissionGroupMembersConfiguration members(&server);
    members.GroupId = 2;
    // Terminal 12 is a group with the permission set directly, since its ValueFromGroup is 0.
    // Terminal 13 has it from 12 and so belongs through that group. Terminal 14 has it from 40,
    // which is not a member here, so it is left out and two rows remain.
    ScriptMembers(Table({"TerminalId:int", "Attribute", "Value", "ValueFromGroup:int"},
                        {{"12", "Permissions", "", "0"}, {"12", "Type", "Group", "0"}, {"13", "Permissions", "", "12"},
                         {"13", "Type", "Terminal", "0"}, {"14", "Permissions", "", "40"}}),
                  PermissionRows({{"70", "2", "terminal", "12"}}));
    members.Load();
    ASSERT_EQ(members.Rows.GetRowCount(), 2);
    EXPECT_EQ(members.Rows.GetString(0, "Type"), "Group");
    EXPECT_EQ(members.Rows.GetInt64(1, "objectid"), 13);
    EXPECT_EQ(members.Rows.GetInt64(1, "InheritedFrom"), 12);
    EXPECT_EQ(members.Rows.GetInt(1, "Temp"), 1);
    EXPECT_EQ(ReadableCall(transport.Calls().at(0)), "execute(\"TerminalProps\", id,Property: -1,Permissions | 0,Type)");

    transport.Answer("execute", ExecReply(Table({"TerminalId:int", "Attribute", "Value", "ValueFromGroup:int"},
                                                {{"13", "Permissions", "", "12"}})));
    // Terminal 13 gets its permissions from group 12 and cannot be edited. The same number under
    // another object type is a different object, so it can.
    EXPECT_FALSE(members.IsEditable("terminal", 13));
    EXPECT_TRUE(members.IsEditable("terminalservergroup", 13));
    transport.ClearCalls();
    transport.Answer("SqlQueries", "0 retcode=0");
    // Changing row 0 from 12 to 15 must give one UPDATE with that column alone, keyed by the
    // stored id 70. The inherited row 1 must give no statement.
    members.Rows.SetInt64(0, "objectid", 15);
    EXPECT_EQ(members.Save(), 0);
    EXPECT_EQ(transport.Calls(),
              std::vector<std::string>{"SqlQueries([\"UPDATE Permissions SET [objectid]=15 WHERE [id]=70\"], \"\")"});
}

TEST_F(AccessGroupsTest, AddEditUnderAForeignLockDeleteAndOK)
{
    ScriptStart();
    CPermissionGroups groups(&server);
    prompts.ExpectDialog("IDD_373", [&](QDialog& list) {
        auto& items = Item<VyxIndexedListControl>(list, IDC_ACCESS_GROUP_LIST);
        ExpectGolden("app", "AccessGroupsDialog.txt", DumpDialog(list));

        // Add: the new group's row alone is saved, and takes the server's id.
        ScriptMembers(Table({"TerminalId:int"}, {}), PermissionRows({}));
        prompts.ExpectDialog("IDD_374", [&](QDialog& group) {
            // An apostrophe has to be escaped in SQL text, yet the name must appear unchanged in
            // the list.
            Item<QLineEdit>(group, IDC_ACCESS_GROUP_NAME).setText("Kitchen's");
            Click(group, IDOK);
            return IDOK;
        });
        // The reply has no rows and matters only for its last insert id: 9 becomes the new group's
        // id.
        CDataTable inserted = Table({"n:int"}, {});
        inserted.SetLastInsertRowId(9);
        transport.Answer("SqlQuery", RowsReply(inserted));
        Click(list, IDC_ADD_GROUP);
        EXPECT_EQ(Texts(items), (std::vector<std::string>{"Unrestricted", "Ward", "Lobby", "Kitchen's"}));

        // Edit a group another console holds, taking the lock over.
        Select(items, {"Ward"});
        // A lock row held by 3 makes the first lock attempt fail, which raises the question box;
        // the next plain reply answers the takeover.
        transport.Answer("SqlQuery", RowsReply(Table({"LockedBy:int"}, {{"3"}})));
        prompts.ExpectBox("The access group 'Ward' is already locked.", IDYES);
        transport.Answer("SqlQuery", "0");
        ScriptMembers(Table({"TerminalId:int", "Attribute", "Value", "ValueFromGroup:int"},
                            {{"12", "Permissions", "", "0"}, {"12", "Type", "Group", "0"}, {"13", "Permissions", "", "12"},
                             {"13", "Type", "Terminal", "0"}}),
                      PermissionRows({{"70", "2", "terminal", "12"}}));
        transport.Answer("SqlQuery", RowsReply(Table({"TerminalId:int", "Value"}, {{"12", "Nurses"}, {"13", "Bed 4"}})));
        transport.Answer("SqlQuery", RowsReply(Table({"UserId:int", "Value"}, {})));
        transport.Answer("SqlQuery", RowsReply(Table({"id:int", "Name"}, {{"30", "North"}, {"31", "South"}})));
        // The rows come back as South, North on purpose for the picker: its list sorts them, so
        // row 0 chosen below is North.
        transport.Answer("SqlQuery", RowsReply(Table({"id:int", "Name"}, {{"31", "South"}, {"30", "North"}})));
        prompts.ExpectDialog("IDD_374", [&](QDialog& group) {
            ExpectGolden("app", "AccessGroupDialog.txt", DumpDialog(group));
            prompts.ExpectDialog("IDD_408", [&](QDialog& members) {
                auto& memberList = Item<VyxIndexedListControl>(members, IDC_ACCESS_GROUP_LIST);
                // The list is sorted by name, so terminal 13, Bed 4, stands before group 12,
                // Nurses. The images below tell a terminal (0) from a group (1).
                EXPECT_EQ(Texts(memberList), (std::vector<std::string>{"Bed 4", "Nurses"}));
                EXPECT_EQ(memberList.GetItemImage(0, 0), 0);
                EXPECT_EQ(memberList.GetItemImage(1, 0), 1);
                ExpectGolden("app", "AccessGroupMembersDialog.txt", DumpDialog(members));
                // An inherited member stays.
                Select(memberList, {"Bed 4"});
                // Removal asks the server again where terminal 13's permissions come from; the
                // answer 12 leads to the refusal box.
                transport.Answer("execute", ExecReply(Table({"TerminalId:int", "ValueFromGroup:int"}, {{"13", "12"}})));
                prompts.ExpectBox("The permissions of this terminal are inherited and cannot be edited", IDOK);
                Click(members, IDC_REMOVE_GROUP);
                EXPECT_EQ(Texts(memberList).size(), 2u);

                Item<QRadioButton>(members, IDC_SHOW_DISPLAY_CLIENTS).click();
                prompts.ExpectDialog("IDD_409", [&](QDialog& select) {
                    auto& clients = Item<VyxListBox>(select, IDC_DISPLAY_CLIENT_LIST);
                    ExpectGolden("app", "SelectDisplayClientDialog.txt", DumpDialog(select));
                    clients.setCurrentRow(0);
                    Click(select, IDOK);
                    return IDOK;
                });
                Click(members, IDC_ADD_GROUP);
                // Only display clients show in this view, so the two terminals are absent though
                // still members.
                EXPECT_EQ(Texts(memberList), std::vector<std::string>{"North"});
                Click(members, IDOK);
                return IDOK;
            });
            Click(group, IDC_ADD_GROUP);
            Item<QLineEdit>(group, IDC_ACCESS_GROUP_NAME).setText("Ward West");
            Click(group, IDOK);
            return IDOK;
        });
        // These three replies follow the order at the end of an edit: the group's row, the
        // members' batch, then the unlock.
        transport.Answer("SqlQuery", "0");
        transport.Answer("SqlQueries", "0 retcode=0");
        transport.Answer("SqlQuery", "0");
        Click(list, IDC_EDIT_ACCESS_GROUP);

        // Delete a built-in and an ordinary group: only the ordinary one goes.
        Select(items, {"Unrestricted", "Lobby"});
        prompts.ExpectBox("Are you sure?", IDYES);
        prompts.ExpectBox("Cannot delete built-in access group", IDOK);
        // Two replies for two unlocks: the refused group is unlocked like the deleted one, and the
        // deletion itself sends nothing yet.
        transport.Answer("SqlQuery", "0", 2);
        Click(list, IDC_REMOVE_GROUP);
        EXPECT_EQ(Texts(items), (std::vector<std::string>{"Unrestricted", "Ward West", "Kitchen's"}));

        transport.Answer("SqlQuery", "0");
        transport.Answer("SqlQueries", "0 retcode=0");
        Click(list, IDOK);
        return IDOK;
    });
    EXPECT_EQ(groups.DoModal(), IDOK);
    // A reply left over would mean that the code made fewer calls than the script expects.
    EXPECT_TRUE(transport.Unused().empty());
    ExpectGolden("app", "AccessGroupsCalls.txt", Readable(transport.Calls()));
}

TEST_F(AccessGroupsTest, CancelLeavesDeletedGroupsOnTheServer)
{
    ScriptStart();
    CPermissionGroups groups(&server);
    prompts.ExpectDialog("IDD_373", [&](QDialog& list) {
        auto& items = Item<VyxIndexedListControl>(list, IDC_ACCESS_GROUP_LIST);
        Select(items, {"Lobby"});
        prompts.ExpectBox("Are you sure?", IDYES);
        transport.Answer("SqlQuery", "0");
        Click(list, IDC_REMOVE_GROUP);
        // Forgets the unlock sent by the deletion, so the empty call list at the end speaks only
        // for the cancel.
        transport.ClearCalls();
        list.reject();
        return IDCANCEL;
    });
    EXPECT_EQ(groups.DoModal(), IDCANCEL);
    EXPECT_TRUE(transport.Calls().empty());
}

} // namespace
