/*
 * Checks the record behind a tree node, TREEITEMDATA, without building a tree. One test compares a
 * fresh record with a reset one, one runs the setters on a new record apiece and compares the
 * joined dumps with a stored golden text, and the last covers display text, kind matching, signed
 * state and copying. DumpRecord() turns a record into one line, so a right or id that a setter
 * leaves different shows up as a changed line.
 */
#include "GoldenDump.h"
#include "TreeDump.h"
#include "TreeIds.h"
#include "TreeItemData.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

TEST(TreeItemDataTest, ANewRecordIsAResetOne)
{
    TREEITEMDATA data;
    EXPECT_EQ(data.Kind, KIND_NONE);
    EXPECT_EQ(data.SecondId, -1);
    EXPECT_EQ(data.State, 0);
    // A fresh record is not all zeros: the second id is -1 and eight of the twelve flags are
    // already set.
    EXPECT_EQ(DumpRecord(data), "kind 8 sub 0 id 0 second -1 state 0 name \"\" flags 001111111100 refs 0");

    // Fields are filled with values unlike the defaults first, so that the checks show which
    // survive. The image hint stays along with the alias and the key, so a record reused after
    // Reset() still carries these three.
    data.SetAlias("kept", 4);
    data.Key = "10.0.0.9";
    data.ImageHint = 5;
    data.SetTerminal("T1", 9, true, 3, true, true);
    data.Reset();
    EXPECT_EQ(data.Alias, "kept") << "a reset keeps the alias and the key";
    EXPECT_EQ(data.Key, "10.0.0.9");
    EXPECT_EQ(data.Name, "");
    EXPECT_EQ(data.SecondId, -1);
    EXPECT_EQ(data.ImageHint, 5);
}

TEST(TreeItemDataTest, EverySetterLeavesTheRightsOfItsKind)
{
    // The label of an entry becomes the start of its golden line, so renaming, adding or
    // reordering entries changes the expected text.
    const std::pair<const char*, std::function<void(TREEITEMDATA&)>> setters[] = {
        {"server", [](auto& d) { d.SetServerNode("alpha"); }},
        {"terminals folder", [](auto& d) { d.SetFolder("Terminals", KIND_TERMINALS_FOLDER, 0); }},
        {"display servers folder", [](auto& d) { d.SetFolder("Display Servers", KIND_DISPLAY_SERVERS_FOLDER, 1); }},
        {"display clients folder", [](auto& d) { d.SetFolder("Display Clients", KIND_DISPLAY_CLIENTS_FOLDER, 2); }},
        {"users folder", [](auto& d) { d.SetUsersFolder("Users"); }},
        {"terminal group", [](auto& d) { d.SetTerminalGroup("Hall", 2, true, true); }},
        {"terminal", [](auto& d) { d.SetTerminal("T1", 3, false, 1, true, false); }},
        {"shadow terminal", [](auto& d) { d.SetShadowTerminal("T1", 3, true, 3, false, true); }},
        {"terminal server", [](auto& d) { d.SetTerminalServer("TS1", 4, SUB_TERMINAL_SERVER, 3); }},
        {"virtual server, disabled", [](auto& d) { d.SetTerminalServer("VS1", 5, SUB_VIRTUAL_SERVER, 4, true); }},
        {"listed server", [](auto& d) { d.SetTerminalServer("TS1", 4, SUB_LISTED_SERVER, 3); }},
        {"listed virtual server", [](auto& d) { d.SetTerminalServer("VS1", 5, SUB_LISTED_VIRTUAL_SERVER, 0, false); }},
        {"display client", [](auto& d) { d.SetDisplayClient("DC", 6, SUB_SHADOW, true, false); }},
        {"terminal display client", [](auto& d) { d.SetTerminalDisplayClient("DC", 6, SUB_TERMINAL_SERVICES, false, true); }},
        {"user group", [](auto& d) { d.SetUserGroup("Ops", 7, false); }},
        {"user", [](auto& d) { d.SetUser("ann", 8, true, 3, true); }},
        {"camera", [](auto& d) { d.SetCamera("Gate", 9, SUB_CAMERA, 7, false); }},
        {"camera group", [](auto& d) { d.SetCamera("Yard", 10, SUB_CAMERA_GROUP, 3, true); }},
        {"overlay camera", [](auto& d) { d.SetCamera("Gate", 9, SUB_OVERLAY_CAMERA, 2, false); }},
        {"overlay", [](auto& d) { d.SetOverlay("Wall", 11, 1); }},
        {"vCenter object", [](auto& d) { d.SetVCenterObject("vm1", 12, SUB_VC_VIRTUAL_MACHINE, 1, false); }},
        {"vCenter workstation", [](auto& d) { d.SetVCenterObjectByKey("pc", "10.1.1.1", SUB_VC_PHYSICAL_WORKSTATION, 3, true); }},
    };
    std::string dump;
    for (const auto& [name, set] : setters) {
        // A new record for each setter keeps flags left by the one before out of the next line.
        TREEITEMDATA data;
        set(data);
        dump += std::string(name) + ": " + DumpRecord(data) + "\n";
    }
    ExpectGolden("tree", "ItemDataSetters.txt", dump);
}

TEST(TreeItemDataTest, DisplayTextKindTestsAndSignedState)
{
    TREEITEMDATA terminal;
    terminal.SetTerminal("T1", 1, false, 3, false, false);
    EXPECT_EQ(terminal.GetDisplayText(), "T1");
    // An alias is added in parentheses for a terminal; the terminal group below gets the same
    // alias and still shows its bare name.
    terminal.SetAlias("ann", 8);
    EXPECT_EQ(terminal.GetDisplayText(), "T1 (ann)");
    TREEITEMDATA group;
    group.SetTerminalGroup("Hall", 2, false, false);
    group.SetAlias("ann", 8);
    EXPECT_EQ(group.GetDisplayText(), "Hall");

    const struct
    {
        // An askSub of -1 accepts whatever sub kind the record has. Otherwise it works as a set of
        // bits: 12 is 4 + 8, so sub kinds 4 and 8 match while 1 and 2 do not. Zero is a case of
        // its own that matches sub kind 0 and refuses 4.
        uint32_t kind, subKind;
        int32_t askKind, askSub;
        bool is;
    } cases[] = {
        {256, 1, 256, -1, true}, {256, 8, 256, -1, true}, {128, 1, 256, -1, false},
        {16, 4, 16, 12, true},   {16, 8, 16, 12, true},   {16, 1, 16, 12, false},   {16, 2, 16, 12, false},
        {4, 0, 4, 0, true},      {4, 4, 4, 0, false},
    };
    for (const auto& c : cases) {
        TREEITEMDATA data;
        data.Kind = c.kind;
        data.SubKind = c.subKind;
        EXPECT_EQ(data.IsKind(uint32_t(c.askKind), c.askSub), c.is) << c.kind << "/" << c.subKind << " as " << c.askKind << "/" << c.askSub;
    }

    TREEITEMDATA server;
    server.SetTerminalServer("TS", 1, SUB_TERMINAL_SERVER, 4);
    // State acts as a signed three-bit number: 4 is binary 100 and reads as -4, 7 is 111 and reads
    // as -1. Code that needs the number that was set has to use GetStateBits(), which gives 7
    // back.
    EXPECT_EQ(server.State, -4);
    EXPECT_LT(server.State, 2) << "a state of 4 compares below 2";
    server.SetState(7);
    EXPECT_EQ(server.State, -1);
    EXPECT_EQ(server.GetStateBits(), 7);

    TREEITEMDATA copy;
    // The assignment copies the reference count too: server holds 1, so copy holds 1 and its
    // Release() returns 0. The image hint gets its own check because the dump line spelled out in
    // the first test has no entry for it.
    server.AddRef();
    server.ImageHint = 3;
    copy = server;
    EXPECT_EQ(DumpRecord(copy), DumpRecord(server));
    EXPECT_EQ(copy.ImageHint, 3);
    EXPECT_EQ(copy.Release(), 0);
}

}  // namespace
