#pragma once
// The page of one display client: its "Config" listing (kind, members, Evenload, linked
// application, options, camera overlays, access groups) and, for Terminal Services clients, the
// "Server Rank" of its terminal servers by load with a live graph of each server's load.
#include "RightViewPage.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CChartCtrl;
class CPageHost;
class CHistogramCtrl;
class CHistogramTimeDataSeries;

// The rank order of two loads: known loads ascending, unknown (negative) ones after them, the
// larger unknown first.
int CompareLoadValues(double first, double second);

struct RankScale
{
    double maximum;
    double step;
};
// The graph's Y range from the client's weights; a maximum of no use gives 300.
RankScale RankGraphScale(double cpuWeight, double memoryWeight, double sessionWeight);

class TerminalServerGroupView : public RightViewPage
{
public:
    explicit TerminalServerGroupView(CPageHost* view = nullptr);
    ~TerminalServerGroupView() override;

    int SetupTabs(QTabBar& tabs, const TREEITEMDATA* item) override;
    int SetupColumns(int tab, CServer* server, const TREEITEMDATA* item) override;
    void FillTab(CServer* server, const TREEITEMDATA* item) override;
    void OnSize(int, int, int) override;
    void OnDraw(QPainter& painter) override;
    int OnPrint(QPainter& painter, CPrintInfo& info) override;
    void OnBeginPrinting(QPainter& painter, CPrintInfo& info) override;
    void EnterTab(int tab, CServer* server, const TREEITEMDATA* item) override;
    void LeaveTab(int tab, CServer* server, const TREEITEMDATA* item) override;
    void RefreshTab(int tab, CServer* server, const TREEITEMDATA* item) override;

    void RegisterTabCallbacks(CServer* server, int64_t objectId, int tab);
    void UnregisterTabCallbacks(CServer* server, int64_t objectId, int tab);
    void CreateRankGraph(CServer* server, int64_t clientId);
    void LayoutRankGraph();
    void DestroyRankGraph();
    int LoadOlderRankData(CServer* server, bool older);
    CHistogramCtrl* GetRankGraph() const { return m_graph.get(); }

private:
    static constexpr int kConfig = 0;
    static constexpr int kRank = 1;

    void FillConfig(CServer& server, const TREEITEMDATA& item);
    void FillShadowed(CServer& server, const std::string& shadowTerminals);
    void FillOverlays(CServer& server, double targetWidth, double targetHeight);
    void FillRank(CServer& server, const TREEITEMDATA& item);
    bool QueryHistory(CServer& server, const std::string& machine, int64_t clientId, int limit, int64_t belowRowId,
                      CDataTable& rows);
    CDataTable QueryServerLoads(CServer& server, int64_t clientId, bool ordered);
    void SetListBackground(COLORREF colour);

    CPageHost* m_view;
    std::unique_ptr<CHistogramCtrl> m_graph;
    std::vector<std::unique_ptr<CHistogramTimeDataSeries>> m_series;
    std::vector<int64_t> m_lowestRowIds;
};
