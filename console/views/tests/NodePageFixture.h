#pragma once
// A page of the right pane shown for one tree node (kind, sub-kind, id) on the scripted server.
#include "TerminalFixture.h"

class NodePageTest : public TerminalPageTest
{
protected:
    void Attach(RightViewPage& shown, uint32_t kind, uint32_t subKind, int64_t id)
    {
        node.Id = id;
        node.Kind = kind;
        node.SubKind = subKind;
        shown.SetControls(&rows, &view.GetMainList(), &view.GetEventLogList());
        shown.ShowList(&view.GetMainList());
        shown.SetupTabs(view.GetTabs(), &node);
    }

    TREEITEMDATA node;
};
