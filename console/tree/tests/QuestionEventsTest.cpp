// Every tree command that asks a question, with server messages delivered while its box is open:
// the server connecting again (the tree built anew), the server disconnecting, another console
// deleting the terminal and the user removing the server from the console. Each frees the nodes
// (or the server) the command started from; the command must go on with none of them, and freed
// memory is filled, so a node that Qt still reads fails too.
#include "CoreIds.h"
#include "PostTarget.h"
#include "PostedMessage.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "TreeFixture.h"
#include "TreeIds.h"
#include "UserPrompts.h"

#include <QCoreApplication>
#include <QDialog>
#include <QLineEdit>
#include <QTest>

#include <functional>

#include <gtest/gtest.h>

// For the whole tree test program: freed memory is filled, so that a freed node Qt itself still
// reads (no sanitizer sees inside Qt) fails the test rather than reading the old bytes.
extern "C" const char* __asan_default_options() { return "max_free_fill_size=4096"; }

namespace {

struct Command
{
    const char* what;
    std::function<HTREEITEM(CLeftView&)> node;
    // A part of the question's text, or the objectName of the dialog or wizard it runs.
    const char* box;
    std::function<void(CLeftView&)> run;
};

struct ServerEvent
{
    const char* what;
    std::function<void(CTreeFixture&)> deliver;
};

void Post(CTreeFixture& fixture, int number)
{
    auto message = std::make_unique<CPostedMessage>(number);
    message->server = "plant";
    TreeViewWindow().Post(std::move(message));
    fixture.Deliver();
}

// The label editor's new text, entered: a refused name shows its box from the edit's end.
void RenameTo(CLeftView& view, const char* name)
{
    view.OnRename();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    auto* editor = view.GetTreeCtrl().viewport()->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    editor->setText(name);
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
}

HTREEITEM T1(CLeftView& view) { return view.FindTerminalInFolder(2); }
HTREEITEM Machine(CLeftView& view) { return view.FindVCenterObject(500, -1, view.m_vcenterServers); }
HTREEITEM Watch(CLeftView& view) { return view.FindDisplayClient(11, KIND_DISPLAY_CLIENT); }
HTREEITEM Camera(CLeftView& view) { return view.FindCamera(40, SUB_CAMERA, view.m_cameras); }

const Command kCommands[] = {
    {"delete terminal", T1, "Delete Terminal T1", [](CLeftView& v) { v.OnDelete(); }},
    {"reboot", T1, "Reboot Terminal(s)", [](CLeftView& v) { v.OnReboot(); }},
    {"restart", T1, "Restart Terminal...", [](CLeftView& v) { v.OnRestartTerminals(); }},
    {"calibrate", T1, "Are you sure?", [](CLeftView& v) { v.OnCalibrate(); }},
    {"clear event log", T1, "Are you sure?", [](CLeftView& v) { v.OnClearEventLog(); }},
    {"refused rename", T1, "Cannot have names with spaces", [](CLeftView& v) { RenameTo(v, "T 1"); }},
    {"delete user", [](CLeftView& v) { return v.FindUserInFolder(100); }, "Delete User op", [](CLeftView& v) { v.OnDelete(); }},
    {"log off user", [](CLeftView& v) { return v.FindUserInFolder(100); }, "Logoff User...",
     [](CLeftView& v) { v.OnRestartTerminals(); }},
    {"power off", Machine, "Power Off Virtual Machine", [](CLeftView& v) { v.PowerCommand(ID_POWER_OFF); }},
    {"revert snapshot", Machine, "Revert to the current snapshot?", [](CLeftView& v) { v.OnRevertToSnapshot(); }},
    {"remove from inventory", Machine, "from Inventory", [](CLeftView& v) { v.RemoveFromInventory(); }},
    {"delete machine", Machine, "Delete Virtual Machine", [](CLeftView& v) { v.OnDelete(); }},
    {"remove vCenter server", [](CLeftView& v) { return v.FindVCenterServer(1); }, "Remove VCenter Server",
     [](CLeftView& v) { v.OnDelete(); }},
    {"delete server", [](CLeftView& v) -> HTREEITEM { return v.m_serverNode; }, "Delete Server plant",
     [](CLeftView& v) { v.DeleteServer(); }},
    {"modify terminal", T1, "PropertySheet", [](CLeftView& v) { v.OnModify(); }},
    {"modify user", [](CLeftView& v) { return v.FindUserInFolder(100); }, "PropertySheet", [](CLeftView& v) { v.OnModify(); }},
    {"modify display client", Watch, "PropertySheet", [](CLeftView& v) { v.OnModify(); }},
    {"delete display client", Watch, "Delete Display Client Watch", [](CLeftView& v) { v.OnDelete(); }},
    {"modify overlay",
     [](CLeftView& v) -> HTREEITEM {
         const auto found = v.FindAll(nullptr, KIND_OVERLAY, -1, 30, MatchKindBitsAndId);
         return found.empty() ? nullptr : found.front();
     },
     "PropertySheet", [](CLeftView& v) { v.OnModify(); }},
    {"modify camera", Camera, "PropertySheet", [](CLeftView& v) { v.OnModify(); }},
    {"delete camera", Camera, "Delete Camera", [](CLeftView& v) { v.OnDelete(); }},
    {"delete terminal server", [](CLeftView& v) { return v.FindTerminalServer(20, v.m_terminalServers); },
     "Delete Terminal Server ts-a", [](CLeftView& v) { v.OnDelete(); }},
    {"unlock terminal", T1, "Manually Unlocking a Terminal", [](CLeftView& v) { v.OnUnlock(); }},
    {"unknown terminal", T1, "PropertySheet", [](CLeftView& v) { v.CreateUnknownTerminal("plant", "00:1b:44:11:3a:b7", "V1"); }},
};

const ServerEvent kEvents[] = {
    {"connected again", [](CTreeFixture& f) { Post(f, MSG_SERVER_CONNECTED); }},
    {"disconnected", [](CTreeFixture& f) { Post(f, MSG_SERVER_DISCONNECTED); }},
    {"T1 deleted elsewhere", [](CTreeFixture& f) { f.Inject({Row("Tree", 2, "delete", {"ParentId", "1"})}); }},
    {"server removed",
     [](CTreeFixture& f) {
         f.view->RemoveServer("plant");
         f.server = nullptr;
     }},
};

void Start(CTreeFixture& fixture)
{
    fixture.Connect();
    fixture.AnswerLocks();
    fixture.Answer("\"InsertVirtualObjectCommands\"", MakeTable({{"id", 3}}, {{"77"}}), "execute");
    fixture.Answer("\"ExecOnTerminal\"", MakeTable({}, {}), "execute");
    fixture.Answer("\"IntegrityCheck\"", MakeTable({{"Change", 1}}, {}), "execute");
    fixture.Answer("FROM TerminalServerGroups WHERE listcontains(", MakeTable({{"id", 3}, {"ShadowTerminals", 1}}, {}));
    fixture.transport->Answer("SqlQueries", "0 retcode=0", -1);
    // Whatever else the wizards read finds nothing; the event log clears.
    fixture.Answer("", CDataTable());
    fixture.Answer("", CDataTable(), "execute");
    fixture.Answer("", CDataTable(), "HistorySqlQuery");
}

TEST(QuestionEvents, ACommandOutlivesTheNodesAServerMessageFreesWhileItsBoxIsOpen)
{
    for (const Command& command : kCommands)
        for (const ServerEvent& event : kEvents) {
            SCOPED_TRACE(std::string(command.what) + ", " + event.what);
            CScriptedPrompts prompts;
            CTreeFixture fixture{13, false, {"Connect", "VMWare Operations", "Reboot Terminals", "Restart Terminals", "Create Terminals",
                                              "Edit Terminals", "Edit Users", "Edit Application Groups", "Edit Cameras"}};
            Start(fixture);
            HTREEITEM node = command.node(*fixture.view);
            ASSERT_NE(node, nullptr);
            fixture.view->GetTreeCtrl().SelectAndNotify(node);
            if (std::string(command.box) == "PropertySheet")
                prompts.ExpectDialog(command.box, [&](QDialog&) {
                    event.deliver(fixture);
                    return IDCANCEL;
                });
            else
                prompts.ExpectBox(command.box, IDYES, [&] { event.deliver(fixture); });
            command.run(*fixture.view);
            fixture.Deliver();
            // What the document still holds is a node of the tree, or none.
            CTreeCtrlEx& tree = fixture.view->GetTreeCtrl();
            if (HTREEITEM selected = fixture.document.GetSelectedItem()) {
                EXPECT_NE(Data(selected), nullptr);
                EXPECT_TRUE(tree.IndexOf(selected).isValid());
            }
            EXPECT_EQ(tree.currentItem() != nullptr, tree.IndexOf(tree.currentItem()).isValid());
        }
}

}  // namespace
