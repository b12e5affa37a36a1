/*
 * Checks the access groups an object belongs to, from loading the rows through the dialog to the
 * saved batch. The helpers build the group and permission tables that the server would return, and
 * the fixture's Load() feeds them to a CObjectPermissions and then clears the recorded calls.
 * Dialog tests register a callback that works the controls while DoModal runs, and afterwards look
 * at the rows it left behind. The last test covers loading the rows of all objects at once,
 * copying one object out and giving a new object its id.
 */
#include "CoreIds.h"
#include "GoldenDump.h"
#include "ObjectPermissions.h"
#include "ObjectPermissionsDlg.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"
#include "TableReplies.h"
#include "VyxListBox.h"
#include "VyxListControl.h"

#include <QDialog>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Stands for the server's answer with or without its filter on system groups: five rows, or the
// three with ids 2, 3 and 4.
CDataTable Groups(bool includeSystem)
{
    CDataTable groups;
    groups.AddColumn("id", 3);
    groups.AddColumn("Name", 1);
    groups.AddColumn("SystemGroup", 3);
    const std::tuple<int, const char*, int> rows[] = {
        {1, "Unrestricted", 1}, {2, "Lobby", 0}, {3, "Ward A", 0}, {4, "Ward B", 0}, {5, "Admins", 1}};
    for (const auto& [id, name, system] : rows) {
        if (system && !includeSystem) continue;
        const int64_t row = groups.AddRows(1);
        groups.SetInt64(row, "id", id);
        groups.SetString(row, "Name", name);
        groups.SetInt64(row, "SystemGroup", system);
    }
    return groups;
}

// Permission rows (id, objecttype, objectid, accessgroup).
CDataTable Permissions(const std::vector<std::tuple<int, const char*, int, int>>& rows)
{
    CDataTable table;
    table.AddColumn("id", 3);
    table.AddColumn("objecttype", 1);
    table.AddColumn("objectid", 3);
    table.AddColumn("accessgroup", 3);
    for (const auto& [id, type, object, group] : rows) {
        const int64_t row = table.AddRows(1);
        table.SetInt64(row, "id", id);
        table.SetString(row, "objecttype", type);
        table.SetInt64(row, "objectid", object);
        table.SetInt64(row, "accessgroup", group);
    }
    // Makes the rows count as unchanged, so that later edits stand out by their row state.
    table.AcceptChanges();
    return table;
}

std::string PermissionsSchema()
{
    return SchemaReply({{"id", "integer", 1}, {"objecttype", "text", 0}, {"objectid", "integer", 0}, {"accessgroup", "integer", 0}});
}

std::vector<std::string> Texts(const VyxListBox& list)
{
    std::vector<std::string> texts;
    list.GetAllStrings(texts);
    return texts;
}

std::vector<std::string> Texts(const VyxListControl& list)
{
    std::vector<std::string> texts;
    list.GetAllTexts(texts);
    return texts;
}

// Controls carry their numeric id as object name. An unknown id or a control of another type
// throws, which ends the test with the id in the message instead of using a null pointer.
template <class T>
T& Item(QDialog& dialog, int id)
{
    T* item = dialog.findChild<T*>(QString::number(id));
    if (!item) throw std::runtime_error("no control " + std::to_string(id));
    return *item;
}

// As a user's double click arrives: a click, then the double click.
void DoubleClick(QWidget& viewport, QPoint at)
{
    QTest::mouseClick(&viewport, Qt::LeftButton, {}, at);
    QTest::mouseDClick(&viewport, Qt::LeftButton, {}, at);
}

class ObjectPermissionsTest : public ::testing::Test
{
protected:
    // Loads one object's permissions and checks that all three replies were used. The calls are
    // cleared at the end, so the first call a test sees afterwards is its own.
    void Load(CObjectPermissions& permissions, int64_t id, bool includeSystem, const CDataTable& rows)
    {
        const std::string where = includeSystem ? "" : " WHERE [SystemGroup]!=1";
        transport.Answer("SqlQuery(\"SELECT  *  FROM AccessGroups" + where + "\", 0, 0)", RowsReply(Groups(includeSystem)));
        transport.Answer("SqlQuery(\"SELECT  *  FROM Permissions WHERE [objecttype]='terminal' AND [objectid]=" +
                             std::to_string(id) + "\", 0, 0)",
                         RowsReply(rows));
        // The two replies above name their full SQL. This one names just the call, so it serves
        // the question about the table's columns without pinning its text.
        transport.Answer("SqlQuery", PermissionsSchema());
        permissions.SetServer(&server);
        permissions.Load("terminal", id, includeSystem);
        EXPECT_TRUE(transport.Unused().empty());
        transport.ClearCalls();
    }

    CScriptedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer server{"alpha", false};
    // Members are built in the order they are declared, so factory and server must stand above
    // this line, which uses both.
    CScriptedTransport& transport = ConnectScripted(server, factory);
};

TEST_F(ObjectPermissionsTest, ANewObjectStartsInUnrestrictedOnlyWithSystemGroups)
{
    CObjectPermissions withSystem;
    Load(withSystem, -1, true, Permissions({}));
    // Id -1 means the object is not saved yet. It gets one row for group 1, which also has id -1.
    // Without system groups group 1 is not loaded, so the second half below expects no row.
    ASSERT_EQ(withSystem.Rows.GetRowCount(), 1);
    EXPECT_EQ(withSystem.Rows.GetInt64(0, "accessgroup"), 1);
    EXPECT_EQ(withSystem.Rows.GetInt64(0, "id"), -1);

    CObjectPermissionsDlg dialog;
    dialog.ObjectType = "terminal";
    dialog.Permissions = &withSystem;
    // The callback runs inside DoModal, and its return value becomes the result of DoModal. Admins
    // has id 5 yet heads the available list, which is sorted by name.
    prompts.ExpectDialog("IDD_382", [](QDialog& shown) {
        EXPECT_EQ(Texts(Item<VyxListControl>(shown, IDC_MEMBER_OF_GROUPS)), std::vector<std::string>{"Unrestricted"});
        EXPECT_EQ(Texts(Item<VyxListBox>(shown, IDC_AVAILABLE_GROUPS)),
                  (std::vector<std::string>{"Admins", "Lobby", "Ward A", "Ward B"}));
        ExpectGolden("support", "ObjectPermissionsDialog.txt", DumpDialog(shown));
        return 1;
    });
    EXPECT_EQ(dialog.DoModal(), 1);

    CObjectPermissions withoutSystem;
    Load(withoutSystem, -1, false, Permissions({}));
    EXPECT_EQ(withoutSystem.Rows.GetRowCount(), 0);
    EXPECT_EQ(withoutSystem.AccessGroups.GetRowCount(), 3);
}

TEST_F(ObjectPermissionsTest, MovesInTheDialogBecomeOneSaveBatch)
{
    CObjectPermissions permissions;
    Load(permissions, 8, true,
         Permissions({{40, "terminal", 8, 2}, {41, "terminal", 8, 3}, {42, "terminal", 8, 4}}));
    CObjectPermissionsDlg dialog;
    dialog.ObjectType = "terminal";
    dialog.ObjectId = 8;
    dialog.Permissions = &permissions;
    prompts.ExpectDialog("IDD_382", [](QDialog& shown) {
        shown.show();
        auto& available = Item<VyxListBox>(shown, IDC_AVAILABLE_GROUPS);
        auto& memberOf = Item<VyxListControl>(shown, IDC_MEMBER_OF_GROUPS);
        // Two at once: Admins and Unrestricted.
        available.item(0)->setSelected(true);
        available.item(1)->setSelected(true);
        Item<QPushButton>(shown, IDC_ADD_GROUP).click();
        EXPECT_EQ(Texts(available), std::vector<std::string>{});
        EXPECT_EQ(memberOf.GetItemCount(), 5);
        // Ward A (third member) goes by a double click.
        memberOf.doItemsLayout();
        // Row 0 is Lobby and row 1 is Ward A; the two groups just added come after the earlier
        // members.
        const QModelIndex wardA = memberOf.model()->index(1, 0);
        DoubleClick(*memberOf.viewport(), memberOf.visualRect(wardA).center());
        EXPECT_EQ(Texts(available), std::vector<std::string>{"Ward A"});
        // And comes back by a double click in Available.
        available.doItemsLayout();
        DoubleClick(*available.viewport(), available.visualItemRect(available.item(0)).center());
        EXPECT_EQ(Texts(available), std::vector<std::string>{});
        // Removing the selected Lobby with the button.
        memberOf.SetItemSelected(0, true);
        Item<QPushButton>(shown, IDC_REMOVE_GROUP).click();
        EXPECT_EQ(Texts(available), std::vector<std::string>{"Lobby"});
        Item<QPushButton>(shown, 1).click();
        return shown.result();
    });
    EXPECT_EQ(dialog.DoModal(), 1);
    // Three rows, plus two added, minus Lobby, make 4. Ward A went out and came back, so it
    // changes nothing in the count.
    EXPECT_EQ(permissions.Rows.GetRowCount(), 4);
    // One reply is enough, since all the changes travel in a single request.
    transport.Answer("SqlQueries", "0 retcode=0");
    EXPECT_EQ(permissions.Save(), 0);
    ExpectGolden("support", "ObjectPermissionsSave.txt", transport.Calls().at(0) + "\n");
}

TEST_F(ObjectPermissionsTest, SetObjectIdAndCopyFromTouchOnlyTheirObject)
{
    CObjectPermissions all;
    // Object -1 has a row too, which the copy for a new object further down must not pick up.
    const CDataTable rows = Permissions({{1, "terminal", -1, 2}, {2, "terminal", 5, 3}, {3, "terminal", 5, 4}});
    transport.Answer("SqlQuery(\"SELECT  *  FROM AccessGroups\", 0, 0)", RowsReply(Groups(true)));
    transport.Answer("SqlQuery(\"SELECT  *  FROM Permissions\", 0, 0)", RowsReply(rows));
    transport.Answer("SqlQuery", PermissionsSchema());
    all.SetServer(&server);
    all.LoadAll();
    EXPECT_TRUE(transport.Unused().empty());

    CObjectPermissions copy;
    copy.CopyFrom("terminal", 5, all, true);
    EXPECT_EQ(copy.Rows.GetRowCount(), 2);
    // Copied rows count as unchanged, so copying alone leaves nothing to save.
    EXPECT_EQ(copy.Rows.GetRowState(0), 0);
    CTableIdArray assigned, unassigned;
    copy.GetGroupsSplit("terminal", 5, assigned, unassigned);
    EXPECT_EQ(assigned.ToString(), "3;4");
    EXPECT_EQ(unassigned.ToString(), "1;2;5");

    CObjectPermissions fresh;
    // For id -1 the rows of the source are not searched: the result is group 1, not the group 2
    // that the source holds for object -1.
    fresh.CopyFrom("terminal", -1, all, true);
    ASSERT_EQ(fresh.Rows.GetRowCount(), 1);
    EXPECT_EQ(fresh.Rows.GetInt64(0, "accessgroup"), 1);

    // SetObjectId changes the rows that carry the old ObjectId. Row 0 goes from -1 to 9, while the
    // rows of object 5 keep their id and their unchanged state.
    all.ObjectId = -1;
    all.SetObjectId(9);
    EXPECT_EQ(all.Rows.GetInt64(0, "objectid"), 9);
    EXPECT_EQ(all.Rows.GetInt64(1, "objectid"), 5);
    EXPECT_EQ(all.Rows.GetRowState(1), 0);

    // A group gone from the server is in neither list.
    copy.AccessGroups.RemoveRows(3, 1);
    // The arrays still hold the earlier result, so the call must replace their contents rather
    // than append.
    copy.GetGroupsSplit("terminal", 5, assigned, unassigned);
    EXPECT_EQ(assigned.ToString(), "3");
    EXPECT_EQ(unassigned.ToString(), "1;2;5");
}

} // namespace
