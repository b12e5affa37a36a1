#pragma once
// The page of one camera overlay: its "Config" listing, the rows the display-client page shows
// for each of its overlays, positions in pixels of the owning display client's target size.
#include "RightViewPage.h"

#include <cstdint>

class OverlayViewPage : public RightViewPage
{
public:
    OverlayViewPage();

    int SetupTabs(QTabBar& tabs, const TREEITEMDATA* item) override;
    int SetupColumns(int tab, CServer* server, const TREEITEMDATA* item) override;
    void FillTab(CServer* server, const TREEITEMDATA* item) override;
    void RefreshTab(int tab, CServer* server, const TREEITEMDATA* item) override;

    void SetShownObject(CServer* server, int64_t overlayId);
};
