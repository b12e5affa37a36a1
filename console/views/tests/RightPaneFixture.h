#pragma once
// A real right pane over a scripted server: the page a test shows is laid out with its tabs, and
// its tabs are entered and filled as the pane does.
#include "CommandTable.h"
#include "CorvisklineDoc.h"
#include "CorvisklineView.h"
#include "ListCtrlEx.h"
#include "ManualClock.h"
#include "PropLVItem.h"
#include "ScriptedConnect.h"
#include "ScriptedPrompts.h"
#include "ScriptedTransport.h"
#include "Server.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

// The texts of a list's column, top down.
inline std::vector<std::string> ListColumn(const CListCtrlEx& list, int column)
{
    std::vector<std::string> texts;
    for (int item = 0; item < list.GetItemCount(); ++item) texts.push_back(list.GetItemText(item, column));
    return texts;
}

// Whether a row of the list has the caption.
inline bool ListShows(const CListCtrlEx& list, const std::string& caption)
{
    const auto texts = ListColumn(list, 0);
    return std::find(texts.begin(), texts.end(), caption) != texts.end();
}

// Enters the tab for the node and fills it: the first tab as the pane enters a new page, later
// ones as a click selects them.
inline void EnterAndFill(RightViewPage& page, CServer& server, bool& entered, int tab, const TREEITEMDATA& node)
{
    if (!entered && tab == page.GetCurrentTab())
        page.EnterTab(tab, &server, &node);
    else
        page.SelectTab(tab, &server, &node);
    entered = true;
    page.FillTab(&server, &node);
}

class RightPaneTest : public ::testing::Test
{
protected:
    // The pane shows the page with its tabs and lays itself out again with them.
    void ShowPane(RightViewPage& page)
    {
        transport->Answer("RegisterForCallbacks", "0", -1);
        transport->Answer("UnregisterForCallbacks", "0", -1);
        view.resize(900, 700);
        view.show();
        view.InitialUpdate();
        page.SetControls(&rows, &view.GetMainList(), &view.GetEventLogList());
        page.ShowList(&view.GetMainList());
        page.SetupTabs(view.GetTabs(), nullptr);
        view.resize(900, 701);
        m_shown = &page;
    }
    // Enters the tab for the node (the first tab as the pane enters a new page) and fills it.
    void Enter(int tab, const TREEITEMDATA& node) { EnterAndFill(*m_shown, server, entered, tab, node); }
    std::vector<std::string> Column(int column) const { return ListColumn(view.GetMainList(), column); }
    bool Shows(const std::string& text) const { return ListShows(view.GetMainList(), text); }

    CManualClock clock;
    CScriptedPrompts prompts;
    CScriptedTransportFactory factory;
    CServer server{"alpha", false};
    CScriptedTransport* transport = &ConnectScripted(server, factory, 3);
    CCorvisklineDoc document;
    CCommandTable commands;
    CCorvisklineView view{document, commands, [] { return true; }};
    PropLVItemList rows;
    bool entered = false;

private:
    RightViewPage* m_shown = nullptr;
};
