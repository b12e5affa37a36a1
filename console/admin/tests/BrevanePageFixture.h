#pragma once
// The management-server page in a real right pane over a scripted server, left and hidden at the
// end so that the pane never draws after its image lists are gone.
#include "BrevaneViewPage.h"
#include "ListDump.h"
#include "NodeFixtures.h"
#include "RightPaneFixture.h"
#include "TableReplies.h"
#include "TreeItemData.h"

class BrevaneViewPageTest : public RightPaneTest
{
protected:
    BrevaneViewPageTest() { node.SetServerNode("alpha"); }
    void TearDown() override
    {
        transport->ForgetAllAnswers();
        transport->Answer("UnregisterForCallbacks", "0", -1);
        transport->Answer("Unadvise", "0", -1);
        page.SelectTab(-1, &server, &node);
        // A pane destroyed while shown would draw its lists after its image lists are gone.
        view.hide();
    }

    void AnswerProperties(const std::vector<std::vector<std::string>>& properties)
    {
        transport->AnswerContaining("SqlQuery", "FROM ServerProperties", RowsReply(Table({"Property", "Value"}, properties)));
    }
    std::string Dump() const { return DumpList(view.GetMainList()); }
    std::string LastQuery() const { return transport->Calls().back(); }

    BrevaneViewPage page;
    TREEITEMDATA node;
};

