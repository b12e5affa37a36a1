#pragma once
// The page of a server's cameras folder: how many cameras and camera groups it has, and the
// events of every camera.
#include "SummaryViewPage.h"

class CamerasViewPage : public SummaryViewPage
{
public:
    CamerasViewPage();

    void FillTab(CServer* server, const TREEITEMDATA* item) override;
    void EnterTab(int tab, CServer* server, const TREEITEMDATA* item) override;
    void OnBeginPrinting(QPainter& painter, CPrintInfo& info) override;
};
