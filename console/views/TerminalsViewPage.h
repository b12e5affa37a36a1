#pragma once
// The page of the "Terminals" folder: how many terminals there are and are on, the longest and
// shortest up-times, the terminals of each model, the terminals whose firmware is not the
// server's, and the events of every terminal. The summary runs several queries over all
// terminals, so it refreshes at most every 15 seconds.
#include "SummaryViewPage.h"

#include <cstdint>
#include <set>

class TerminalsViewPage : public SummaryViewPage
{
public:
    TerminalsViewPage();

    void FillTab(CServer* server, const TREEITEMDATA* item) override;
    void OnBeginPrinting(QPainter& painter, CPrintInfo& info) override;
    void EnterTab(int tab, CServer* server, const TREEITEMDATA* item) override;

    // The `Name` rows of the terminals and groups: an OR list for up to 10 ids, else their range.
    static void QueryTerminalNames(CServer& server, const std::set<int64_t>& ids, CDataTable& result);

private:
    void FillSummary(CServer& server);
    void AddUpTimes(CServer& server);
    void AddFirmwareMismatches(CServer& server, const std::string& firmware);
};
