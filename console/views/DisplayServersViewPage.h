#pragma once
// The page of a server's "Display Servers" folder: how many terminal servers and IP cameras the
// server has, and the events of every terminal server.
#include "SummaryViewPage.h"

class DisplayServersViewPage : public SummaryViewPage
{
public:
    DisplayServersViewPage();

    void FillTab(CServer* server, const TREEITEMDATA* item) override;
    void OnBeginPrinting(QPainter& painter, CPrintInfo& info) override;
};
