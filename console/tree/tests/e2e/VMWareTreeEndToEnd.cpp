/*
 * Points two VMware inventory trees at one connected server that has no inventory to offer, and
 * checks that both stay empty although their queries succeed.
 */
#include "BrevaneUnderTest.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "TreeCtrlVMWare.h"
#include "TreeVMWare.h"

#include <gtest/gtest.h>

namespace {

TEST(VMWareTreeEndToEnd, AServerWithoutAVCenterGivesEmptyInventoryTrees)
{
    CBrevaneUnderTest brevane;
    CScriptedPrompts prompts;
    CServer server(brevane.Address(), false);
    // Must be queued before Connect, which raises this question.
    prompts.ExpectBox("SHA-256 fingerprint", IDYES);
    ASSERT_EQ(server.Connect("root", kRootPassword), S_OK) << server.LastErrorText;

    CTreeVMWare hierarchy;
    hierarchy.SetServer(&server);
    hierarchy.SetServerId(1);
    EXPECT_EQ(hierarchy.GetRoot()->GetChildCount(), 0);
    EXPECT_EQ(hierarchy.GetRows().GetRowCount(), 0);

    CTreeCtrlVMWare tree;
    tree.SetServer(&server);
    tree.SetVCenterServer("vc.plant", 1);
    EXPECT_EQ(tree.topLevelItemCount(), 0);
    const CDataTable& objects = tree.GetObjectRows();
    // Stops the test here if columns are missing, as the next line reads indexes 1 and 2.
    ASSERT_EQ(objects.GetColumnCount(), 3);
    EXPECT_EQ(objects.GetColumnName(1) + " " + objects.GetColumnName(2), "Name Type");

    // Both statements ran: a refused or failed one would leave no columns and show a box.
    EXPECT_EQ(hierarchy.GetRows().GetColumnCount(), 4);
    // The single box is the fingerprint question from connecting; neither tree added another.
    EXPECT_EQ(prompts.Boxes().size(), 1u) << ::testing::PrintToString(prompts.Boxes());
    EXPECT_TRUE(server.IsConnected());
    server.Disconnect();
}

}  // namespace
