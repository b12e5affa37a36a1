/*
 * Checks how tree records turn into images, searches and context menus. The image tests fill a
 * record, or pass plain values, and compare the chosen index with tables of expected numbers; the
 * control tests then change records of inserted nodes and ask for a refresh, since writing to a
 * record does not redraw its node. The menu tests build a tree of every kind, once with a
 * connected server and once without, and compare the menus as text. The last test sends real mouse
 * clicks and follows a command from the menu to its handler.
 */
#include "CommandTable.h"
#include "CorviskTreeCtrl.h"
#include "EveryKindTree.h"
#include "GoldenDump.h"
#include "ImageCatalog.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "TreeDump.h"
#include "TreeIds.h"
#include "TreeImageList.h"

#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <set>

namespace {

// Builds a terminal record for the chooser table. The alias is set only when a user is wanted,
// since its presence is what the chooser takes as a user being there.
TREEITEMDATA Terminal(bool disabled, bool locked, int state, bool user)
{
    TREEITEMDATA data;
    data.SetTerminal("T", 1, locked, state, false, disabled);
    if (user) data.SetAlias("ann", 8);
    return data;
}

// An image number is a position in this list, not a resource number, so inserting or dropping an
// entry would shift the images after it. Positions 11 and 22 share resource 214, which shows that
// repeats are intended.
TEST(CorviskTreeImagesTest, TheImageListHoldsTheResourcesInOrder)
{
    const std::vector<int>& images = TreeImageResources();
    ASSERT_EQ(images.size(), 141u);
    EXPECT_EQ(images[0], 138);
    EXPECT_EQ(images[11], 214);
    EXPECT_EQ(images[22], 214);
    EXPECT_EQ(images[140], 749);
    // The set drops repeated resources, so each picture is loaded and measured once.
    for (int resource : std::set<int>(images.begin(), images.end())) {
        const QPixmap picture = CImageCatalog::Instance().Get(resource);
        EXPECT_EQ(picture.size(), QSize(20, 20)) << resource;
    }
}

TEST(CorviskTreeImagesTest, TheDisplayClientKindsLookApart)
{
    // Terminal services, shadow, camera overlay and workstation display clients, as defined.
    const std::vector<int>& images = TreeImageResources();
    const int kinds[] = {26, 54, 67, 123};
    for (int first : kinds) {
        for (int second : kinds) {
            // The numbers ascend, so skipping first >= second leaves each pair once and no picture
            // compared with itself: six comparisons for four kinds.
            if (first >= second) continue;
            EXPECT_NE(CImageCatalog::Instance().Get(images[first]).toImage(),
                      CImageCatalog::Instance().Get(images[second]).toImage())
                << first << " " << second;
        }
    }
}

TEST(CorviskTreeImagesTest, TerminalUserAndServerChoosers)
{
    // The rows show which property wins. A disabled terminal in state 3 with a user gets 47
    // whether locked or not; without the user the lock decides between 62 and 24. A user matters
    // in state 3, where 5 becomes 46, but not in state 0, which gives 4 as state 4 does without a
    // user.
    const struct
    {
        bool disabled, locked;
        int state;
        bool user;
        int image;
    } terminals[] = {
        {true, false, 3, true, 47}, {true, true, 3, true, 47}, {true, true, 3, false, 62}, {true, false, 3, false, 24},
        {true, true, 0, false, 63}, {true, true, 1, false, 63}, {true, false, 2, false, 25}, {false, true, 3, false, 7},
        {false, true, 0, false, 6}, {false, false, 3, true, 46}, {false, true, 3, true, 46}, {false, false, 3, false, 5},
        {false, false, 1, false, 50}, {false, false, 2, false, 49}, {false, false, 0, true, 4}, {false, false, 4, false, 4},
    };
    for (const auto& t : terminals)
        EXPECT_EQ(CCorviskTreeCtrl::GetTerminalImage(Terminal(t.disabled, t.locked, t.state, t.user)), t.image)
            << t.disabled << t.locked << t.state << t.user;

    // A disabled user gets 37 even when locked and in state 3. Otherwise the lock and the state
    // both count: 38 and 39 in state 3, 33 and 35 in state 0.
    const struct
    {
        bool disabled, locked;
        int state, image;
    } users[] = {{true, true, 3, 37}, {false, false, 3, 38}, {false, true, 3, 39}, {false, false, 0, 33}, {false, true, 0, 35}};
    for (const auto& u : users) {
        TREEITEMDATA data;
        data.SetUser("ann", 8, u.locked, u.state, u.disabled);
        EXPECT_EQ(CCorviskTreeCtrl::GetUserImage(data), u.image);
    }

    // State 3, 0, other; each by lock and disabled; plain and virtual.
    const int servers[3][4][2] = {{{92, 112}, {94, 114}, {96, 115}, {95, 113}},
                                  {{93, 116}, {97, 118}, {99, 119}, {98, 117}},
                                  {{22, 108}, {40, 110}, {84, 111}, {85, 109}}};
    // -4 stands for any state other than 3 and 0. The two low bits of flags run through the four
    // columns: s = 0, flags = 2, virt = 1 passes state 3 with the third argument true and the
    // fourth false, and expects servers[0][2][1], which is 115.
    const int states[3] = {3, 0, -4};
    for (int s = 0; s < 3; ++s)
        for (int flags = 0; flags < 4; ++flags)
            for (int virt = 0; virt < 2; ++virt)
                EXPECT_EQ(CCorviskTreeCtrl::GetTerminalServerImage(virt ? SUB_VIRTUAL_SERVER : SUB_TERMINAL_SERVER, states[s],
                                                                   flags & 2, flags & 1),
                          servers[s][flags][virt]);

    // For sub-kind 4 a hint of 0 gives 19 and any other tested hint, 1 or -1, gives 20. The hint
    // counts only while the server is up; a server that is down and disabled gets 41 for sub-kinds
    // 4 and 8 alike.
    const struct
    {
        uint32_t subKind;
        bool up, disabled;
        int hint, image;
    } listed[] = {{4, true, false, 0, 19}, {4, true, false, 1, 20}, {4, true, false, -1, 20}, {4, false, true, 0, 41},
                  {4, false, false, 0, 21}, {8, true, false, 0, 138}, {8, true, true, 2, 139}, {8, false, true, 0, 41},
                  {8, false, false, 0, 140}, {1, true, false, 0, 22}};
    for (const auto& l : listed) EXPECT_EQ(CCorviskTreeCtrl::GetListedServerImage(l.subKind, l.up, l.disabled, l.hint), l.image);

    // A position other than 0 selects its own image whatever its sign: 2 gives 23, and -2 on a
    // disabled terminal gives 59. The update method of the control treats -2 differently, as a
    // request to read the old image.
    const struct
    {
        bool up, disabled, listed;
        int position, image;
    } serverTerminals[] = {{true, false, true, 0, 15}, {true, true, true, 0, 58}, {true, false, true, 2, 23},
                           {true, true, true, -2, 59},  {true, false, false, 0, 16}, {true, true, false, 0, 60},
                           {false, false, true, 0, 17}, {false, true, false, 0, 61}};
    for (const auto& s : serverTerminals)
        EXPECT_EQ(CCorviskTreeCtrl::GetServerTerminalImage(s.up, s.disabled, s.listed, s.position), s.image);
}

TEST(CorviskTreeImagesTest, DisplayClientCameraOverlayAndVCenterChoosers)
{
    // Each row belongs to the sub-kind at the same place in subKinds, and the second column is the
    // locked image: i = 2 with the lock set is sub-kind 4 and expects 81.
    const int defined[4][2] = {{26, 82}, {54, 83}, {67, 81}, {123, 124}};
    const uint32_t subKinds[4] = {1, 2, 4, 8};
    for (int i = 0; i < 4; ++i)
        for (int locked = 0; locked < 2; ++locked) {
            TREEITEMDATA data;
            data.SetDisplayClient("DC", 1, subKinds[i], locked, false);
            EXPECT_EQ(CCorviskTreeCtrl::GetDisplayClientImage(data), defined[i][locked]);
        }

    // Sub-kinds 2, 4, 8, 1 by (from-user, flag, active, hint).
    const struct
    {
        bool fromUser, flag;
        int state, hint;
        int images[4];
    } used[] = {
        {false, false, 3, 0, {51, 86, 125, 27}}, {false, true, 1, 5, {52, 87, 126, 30}}, {false, false, 0, 0, {53, 90, 129, 28}},
        {true, false, 3, 1, {53, 90, 129, 28}},  {true, true, 3, 0, {55, 88, 125, 43}},  {true, true, 3, 1, {56, 89, 126, 45}},
        {true, true, 0, 0, {57, 88, 127, 44}},   {true, true, 0, 1, {57, 89, 128, 44}},
    };
    // The order has to match the columns of images above, where sub-kind 1 comes last. The second
    // row with i = 3 is therefore sub-kind 1 in state 1 with hint 5, and expects 30.
    const uint32_t usedKinds[4] = {2, 4, 8, 1};
    for (const auto& u : used)
        for (int i = 0; i < 4; ++i) {
            TREEITEMDATA data;
            data.SetTerminalDisplayClient("DC", 1, usedKinds[i], false, u.fromUser);
            data.SetState(u.state);
            EXPECT_EQ(CCorviskTreeCtrl::GetTerminalDisplayClientImage(data, u.hint, u.flag), u.images[i])
                << u.fromUser << u.flag << u.state << u.hint << " sub " << usedKinds[i];
        }

    TREEITEMDATA camera;
    camera.SetCamera("Gate", 1, SUB_CAMERA, 7, false);
    EXPECT_EQ(CCorviskTreeCtrl::GetCameraImage(camera, true), 65);
    // The lock replaces the normal camera image: the same record goes from 65 to 69.
    camera.Locked = 1;
    EXPECT_EQ(CCorviskTreeCtrl::GetCameraImage(camera, true), 69);
    // States 1 and 2 have images of their own only while the flag is set. With the flag off they
    // fall back to 75, the image of state 0.
    const struct
    {
        int state;
        bool flag;
        int image;
    } overlayCameras[] = {{1, true, 74}, {2, true, 71}, {0, true, 75}, {1, false, 75}, {2, false, 75}};
    for (const auto& o : overlayCameras) {
        camera.SetCamera("Gate", 1, SUB_OVERLAY_CAMERA, o.state, false);
        EXPECT_EQ(CCorviskTreeCtrl::GetCameraImage(camera, o.flag), o.image);
    }
    camera.SetCamera("Yard", 2, SUB_CAMERA_GROUP, 3, true);
    EXPECT_EQ(CCorviskTreeCtrl::GetCameraGroupImage(camera), 70);

    TREEITEMDATA overlay;
    overlay.SetOverlay("Wall", 1, 0);
    EXPECT_EQ(CCorviskTreeCtrl::GetOverlayImage(overlay), 68);
    EXPECT_EQ(CCorviskTreeCtrl::GetOverlayStateImage(overlay, 1), 73);
    // The last argument of SetOverlay decides whether the state counts: with 0, state 1 gave 73
    // above, and with 1 it gives 76. States outside the known range, such as -1 and 5, get 73 like
    // state 0.
    overlay.SetOverlay("Wall", 1, 1);
    const std::pair<int, int> overlayStates[] = {{0, 73}, {1, 76}, {2, 72}, {-1, 73}, {5, 73}};
    for (auto [state, image] : overlayStates) EXPECT_EQ(CCorviskTreeCtrl::GetOverlayStateImage(overlay, state), image) << state;

    // The last three columns are the vCenter image and the workstation image without and with the
    // flag. A machine of sub-kind 4 in state 1 gets 101 as a vCenter object but 102 as a
    // workstation, where its state is ignored. Sub-kind 512 differs by flag in state 3, 136
    // against 137, and gives 135 throughout in state 0.
    const struct
    {
        uint32_t subKind;
        int state, image, workstation, workstationFlag;
    } vcenter[] = {
        {1, 0, 1, 1, 1},         {2, 0, 104, 104, 104},   {4, 0, 102, 102, 102},   {4, 1, 101, 102, 102},   {4, 2, 103, 102, 102},
        {4, 3, 102, 102, 102},   {8, 0, 105, 105, 105},   {16, 0, 100, 100, 100},  {32, 1, 130, 106, 106},  {32, 2, 131, 106, 106},
        {32, 0, 106, 106, 106},  {64, 0, 64, 64, 64},     {128, 0, 128, 128, 128}, {256, 0, 107, 107, 107}, {512, 3, 135, 136, 137},
        {512, 0, 135, 135, 135}, {1024, 3, 132, 133, 134}, {1024, 1, 132, 132, 132}, {2048, 0, 48, 48, 48},
    };
    for (const auto& v : vcenter) {
        TREEITEMDATA data;
        data.SetVCenterObject("o", 1, v.subKind, v.state, false);
        EXPECT_EQ(CCorviskTreeCtrl::GetVCenterImage(data), v.image) << v.subKind << "/" << v.state;
        EXPECT_EQ(CCorviskTreeCtrl::GetWorkstationImage(data, false), v.workstation) << v.subKind << "/" << v.state;
        EXPECT_EQ(CCorviskTreeCtrl::GetWorkstationImage(data, true), v.workstationFlag) << v.subKind << "/" << v.state;
    }
    TREEITEMDATA folder;
    folder.SetVCenterObject("f", 1, SUB_VC_FOLDER, 3, false);
    EXPECT_EQ(CCorviskTreeCtrl::GetExpandedFolderImage(folder), 3);
    folder.Locked = 1;
    EXPECT_EQ(CCorviskTreeCtrl::GetExpandedFolderImage(folder), 69);

    // Type names are compared with their case, so "folder" is unknown although "Folder" is 1.
    // Unknown and empty names give -1, which the insert by type has to treat as nothing to insert.
    const std::pair<const char*, int> types[] = {{"Folder", 1}, {"Datacenter", 16}, {"VirtualMachine", 4}, {"VirtualApp", 32},
                                                 {"ResourcePool", 128}, {"ClusterComputeResource", 64}, {"folder", -1}, {"", -1}};
    for (auto [type, subKind] : types) EXPECT_EQ(CCorviskTreeCtrl::GetVCenterSubKind(type), subKind) << type;
}

// Each step writes to a record or passes new values, calls the matching update method and reads
// the image back. The steps share their nodes, and some updates depend on what an earlier one
// stored or drew, so their order matters.
TEST(CorviskTreeCtrlTest, RefreshOperationsFollowTheRecord)
{
    CCorviskTreeCtrl tree(nullptr);
    // Inserted with an empty record and a provisional image, then turned into a server node. The
    // image follows the record only when UpdateServerImage is called: state 3 gives 14 and state 0
    // gives 13.
    HTREEITEM server = tree.InsertNode("alpha", std::make_unique<TREEITEMDATA>(), 12, nullptr);
    CTreeCtrlEx::GetItemData(server)->SetServerNode("alpha");
    CTreeCtrlEx::GetItemData(server)->State = 3;
    tree.UpdateServerImage(server);
    EXPECT_EQ(tree.GetNodeImage(server), 14);
    CTreeCtrlEx::GetItemData(server)->State = 0;
    tree.UpdateServerImage(server);
    EXPECT_EQ(tree.GetNodeImage(server), 13);

    HTREEITEM listed = tree.InsertListedServerItem(server, "TS1", 4, SUB_LISTED_SERVER, true, false);
    EXPECT_EQ(tree.GetNodeImage(listed), 22);
    tree.UpdateListedServerImage(listed, 0);
    EXPECT_EQ(tree.GetNodeImage(listed), 19);
    tree.UpdateListedServerImage(listed, 2);
    EXPECT_EQ(tree.GetNodeImage(listed), 20);
    tree.UpdateListedServerImage(listed, -1);
    EXPECT_EQ(tree.GetNodeImage(listed), 20) << "-1 keeps the stored position";

    // A terminal below a server: position -2 reads listed and position back from the image.
    HTREEITEM terminal = tree.InsertTerminalItem(listed, "T1", 7, false, 3, false, true);
    // The terminal is up and disabled, so listed with position 3 gives 59. That image means listed
    // with a position other than 0, and the next call reads this back from it: with Disabled
    // cleared the result is 23, although false is passed for listed. Image 16 means not listed, so
    // the last call keeps 16 although true is passed.
    tree.UpdateServerTerminalImage(terminal, terminal, true, 3);
    EXPECT_EQ(tree.GetNodeImage(terminal), 59);
    CTreeCtrlEx::GetItemData(terminal)->Disabled = 0;
    tree.UpdateServerTerminalImage(terminal, terminal, false, -2);
    EXPECT_EQ(tree.GetNodeImage(terminal), 23);
    tree.SetNodeImage(terminal, 16);
    tree.UpdateServerTerminalImage(terminal, terminal, true, -2);
    EXPECT_EQ(tree.GetNodeImage(terminal), 16);

    HTREEITEM client = tree.InsertDisplayClientItem(server, "DC", 5, KIND_TERMINAL_DISPLAY_CLIENT, SUB_SHADOW, false, false, false);
    EXPECT_EQ(tree.GetNodeImage(client), 53);
    CTreeCtrlEx::GetItemData(client)->State = 3;
    tree.UpdateTerminalDisplayClientImage(client, 1, false);
    EXPECT_EQ(tree.GetNodeImage(client), 52);
    // The stored hint is 1 from the call before. Had it been read as 0, the image would be 51, as
    // the chooser table shows for an active client of this sub-kind.
    tree.UpdateTerminalDisplayClientImage(client, -1, false);
    EXPECT_EQ(tree.GetNodeImage(client), 52) << "a negative hint uses the stored one";

    // A type without a sub-kind gives null and leaves the tree untouched: the server still has two
    // children, the listed server and the display client. The terminal does not count, as it hangs
    // below the listed server.
    EXPECT_EQ(tree.InsertVCenterItemByType(server, "x", 9, "HostSystem", 0, false), nullptr);
    EXPECT_EQ(server->childCount(), 2);
    HTREEITEM folder = tree.InsertVCenterItemByType(server, "Lab", 9, "Folder", 3, false);
    ASSERT_NE(folder, nullptr);
    // The folder gets a child so that it can be opened. Its image then follows the expansion by
    // itself, 1 to 3 and back, with no update call.
    tree.InsertVCenterItem(folder, "vm", 10, SUB_VC_VIRTUAL_MACHINE, 1, false);
    EXPECT_EQ(tree.GetNodeImage(folder), 1);
    folder->setExpanded(true);
    EXPECT_EQ(tree.GetNodeImage(folder), 3);
    folder->setExpanded(false);
    EXPECT_EQ(tree.GetNodeImage(folder), 1);
}

// The server and the machine share id 5, so the id alone cannot tell them apart.
// MatchVCenterObject passes over the server even when the key asks for its sub-kind, while
// MatchKindBitsAndId with kind 0 demands no kind and finds the server first. The match by key
// compares the whole text: a key with one more character at the end finds nothing.
TEST(CorviskTreeCtrlTest, VCenterMatchers)
{
    CCorviskTreeCtrl tree(nullptr);
    HTREEITEM server = tree.InsertVCenterItem(nullptr, "vc", 5, SUB_VC_SERVER, 0, false);
    HTREEITEM vm = tree.InsertVCenterItem(server, "vm", 5, SUB_VC_VIRTUAL_MACHINE, 1, false);
    HTREEITEM pc = tree.InsertVCenterItemByKey(server, "pc", "10.0.0.7", SUB_VC_PHYSICAL_WORKSTATION, 3, false);
    EXPECT_EQ(tree.FindNode(CTreeCtrlEx::MakeKey(KIND_VCENTER, -1, 5), nullptr, MatchVCenterObject, true), vm);
    EXPECT_EQ(tree.FindNode(CTreeCtrlEx::MakeKey(KIND_VCENTER, SUB_VC_SERVER, 5), nullptr, MatchVCenterObject, true), nullptr);
    EXPECT_EQ(tree.FindNode(CTreeCtrlEx::MakeKey(0, -1, 5), nullptr, MatchKindBitsAndId, true), server);
    TREEITEMDATA key = CTreeCtrlEx::MakeKey(KIND_VCENTER, -1, 0);
    key.Key = "10.0.0.7";
    EXPECT_EQ(tree.FindNode(key, nullptr, MatchVCenterObjectByKey, true), pc);
    key.Key = "10.0.0.70";
    EXPECT_EQ(tree.FindNode(key, nullptr, MatchVCenterObjectByKey, true), nullptr);
}

// Compares the dump of a tree with every kind of node against a golden file, so a change in the
// insert methods or in the records they fill shows up as a text difference.
TEST(CorviskTreeCtrlTest, ATreeOfEveryKindEqualsItsDump)
{
    CCorviskTreeCtrl tree(nullptr);
    EveryKind nodes(tree);
    ExpectGolden("tree", "EveryKindTree.txt", DumpTree(tree));
}

// Holds the transport factory as a member, so that it outlives the servers the tests create as
// local variables and connect through it.
class ContextMenuTest : public ::testing::Test
{
protected:
    // A server of this test's own, connected or not.
    void Connect(CServer& server, bool connected)
    {
        if (connected) ConnectScripted(server, factory, 3);
    }
    CScriptedTransportFactory factory;
};

TEST_F(ContextMenuTest, EveryNodeKindHasItsMenuConnectedAndNot)
{
    std::string dump;
    for (const bool connected : {true, false}) {
        CServer server("alpha", false);
        Connect(server, connected);
        CCorviskTreeCtrl tree(nullptr);
        tree.SetServer(&server);
        EveryKind nodes(tree);
        dump += connected ? "== connected\n" : "== not connected\n";
        // Visits the nodes one by one and writes the text of each in brackets above its menu,
        // which lets a difference in the golden file be traced to its node.
        for (HTREEITEM node = tree.topLevelItem(0); node; node = tree.GetNextInWalk(nullptr, node)) {
            QMenu menu;
            tree.BuildContextMenu(menu, *CTreeCtrlEx::GetItemData(node));
            dump += "[" + tree.GetNodeText(node) + "]\n" + DumpMenu(menu);
        }
        // The menu is built from the record alone, so these variants need no node in the tree.
        // Sub-kind 1 marks the folder entry; the other two are vCenter objects.
        TREEITEMDATA record;
        for (const auto& [name, subKind] : std::vector<std::pair<const char*, uint32_t>>{
                 {"Terminal Services Clients", 1}, {"vm2", SUB_VC_VIRTUAL_MACHINE}, {"Res", SUB_VC_RESOURCE_POOL}}) {
            if (subKind == 1) record.SetFolder(name, KIND_DISPLAY_CLIENTS_FOLDER, 1);
            else record.SetVCenterObject(name, 80, subKind, 0, false);
            QMenu menu;
            tree.BuildContextMenu(menu, record);
            dump += std::string("[") + name + "]\n" + DumpMenu(menu);
        }
        if (connected) server.Disconnect();
    }
    ExpectGolden("tree", "ContextMenus.txt", dump);
}

// A server whose account may not connect offers what an unconnected one does.
TEST_F(ContextMenuTest, AServerTheAccountMayNotUseHasTheMenuOfAnUnconnectedOne)
{
    // The refusal is set after the connect, so the server is really connected when its menu is
    // built. The text returned has to equal that of a server that never connected.
    const auto serverMenu = [this](bool connected, bool refused) {
        CServer server("alpha", false);
        Connect(server, connected);
        server.ConnectRefused = refused ? 1 : 0;
        CCorviskTreeCtrl tree(nullptr);
        tree.SetServer(&server);
        EveryKind nodes(tree);
        QMenu menu;
        tree.BuildContextMenu(menu, *CTreeCtrlEx::GetItemData(nodes.server));
        if (connected) server.Disconnect();
        return DumpMenu(menu);
    };
    EXPECT_EQ(serverMenu(true, true), serverMenu(false, false));
}

TEST_F(ContextMenuTest, ARightClickSelectsNotifiesAndRoutesTheChosenCommand)
{
    CScriptedPrompts prompts;
    CServer server("alpha", false);
    Connect(server, true);
    CCorviskTreeCtrl tree(nullptr);
    // Tall enough to show the expanded tree without scrolling and leave empty space below it,
    // where the second click goes. The assert on belowAll fails if the tree outgrows this height.
    tree.resize(300, 1400);
    tree.show();
    EveryKind nodes(tree);
    // Nodes below a collapsed parent have no rectangle on screen, so the click positions can be
    // worked out only after everything is expanded.
    tree.expandAll();
    HTREEITEM last = nodes.server;
    for (HTREEITEM node = last; node; node = tree.GetNextInWalk(nullptr, node)) last = node;
    const QPoint belowAll = tree.visualItemRect(last).bottomLeft() + QPoint(5, 30);
    ASSERT_LT(belowAll.y(), 1390);
    QSignalSpy spy(&tree, &CTreeCtrlEx::notify);
    const QPoint onTerminal = tree.visualItemRect(nodes.terminal).center();

    // Without a current server: selected and notified, no menu.
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, onTerminal);
    EXPECT_EQ(tree.currentItem(), nodes.terminal);
    ASSERT_EQ(spy.count(), 1);
    EXPECT_EQ(spy.last().at(1).toInt(), TREE_TVN_SELCHANGED);

    // Empty space: nothing selected, no menu.
    tree.setCurrentItem(nodes.group);
    spy.clear();
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, belowAll);
    EXPECT_EQ(tree.currentItem(), nodes.group);
    EXPECT_EQ(spy.count(), 0);

    CCommandTable commands;
    int modified = 0;
    commands.Add(ID_MODIFY, "&Modify", [&] { ++modified; });
    tree.SetServer(&server);
    tree.SetCommands(&commands);
    // The menu needs both the server and the command table, and its answer has to be scripted
    // before the click that opens it. The chosen number reaches the handler added for ID_MODIFY,
    // which counts one call, and the click also moves the selection from the group back to the
    // terminal.
    prompts.ExpectMenu("32774");
    QTest::mouseClick(tree.viewport(), Qt::RightButton, {}, onTerminal);
    EXPECT_EQ(modified, 1);
    EXPECT_EQ(tree.currentItem(), nodes.terminal);
    server.Disconnect();
}

}  // namespace
