#pragma once
// Two consoles of one real server: the writer stores what a test needs, the server's pane shows
// the page under test.
#include "BrevaneUnderTest.h"
#include "CommandTable.h"
#include "CorvisklineDoc.h"
#include "CorvisklineView.h"
#include "PropLVItem.h"
#include "RecordedTransportFactory.h"
#include "ScriptedPrompts.h"
#include "Server.h"
#include "TreeItemData.h"

#include <gtest/gtest.h>

class TwoConsolesTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        prompts.ExpectBox("SHA-256 fingerprint", IDYES);
        ASSERT_EQ(writer.Connect("root", kRootPassword), S_OK) << writer.LastErrorText;
        ASSERT_EQ(server.Connect("root", kRootPassword), S_OK) << server.LastErrorText;
        view.resize(900, 700);
        view.InitialUpdate();
    }

    CBrevaneUnderTest brevane;
    CRecordedTransportFactory factory;
    CScriptedPrompts prompts;
    CServer writer{brevane.Address(), false};
    CServer server{brevane.Address(), false};
    CCorvisklineDoc document;
    CCommandTable commands;
    CCorvisklineView view{document, commands, [] { return true; }};
    PropLVItemList rows;
    TREEITEMDATA node;
};
