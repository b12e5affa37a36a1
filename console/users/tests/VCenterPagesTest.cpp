/*
 * Opens the vCenter view pages in the right pane over scripted replies and compares the list they
 * fill with golden files. Each test shows a page, queues the rows its tab will read, enters the
 * tab with a tree node and dumps the main list. The summary and recent tasks tests also compare
 * the recorded calls, since a page must send the right statements and end its callbacks when its
 * tab is left.
 */
#include "GoldenDump.h"
#include "ListDump.h"
#include "NodeFixtures.h"
#include "RightPaneFixture.h"
#include "TableReplies.h"
#include "TreeIds.h"
#include "TreeItemData.h"
#include "VMDatacenterViewPage.h"
#include "VMFolderViewPage.h"
#include "VMVCenterServersViewPage.h"
#include "VMVCenterViewPage.h"
#include "VMVirtualAppViewPage.h"
#include "VMVirtualMachineViewPage.h"

#include <QTabBar>

namespace {

TREEITEMDATA VCenterNode(int64_t id, unsigned subKind)
{
    TREEITEMDATA node;
    node.Id = id;
    node.Kind = KIND_VCENTER;
    node.SubKind = subKind;
    return node;
}

// One object's properties become one row each under the same id. An empty list still gives a reply
// with the three columns but no rows, which is how an object without properties is scripted.
std::string PropertyRows(int64_t id, const std::vector<std::pair<std::string, std::string>>& properties)
{
    std::vector<std::vector<std::string>> rows;
    for (const auto& [property, value] : properties) rows.push_back({std::to_string(id), property, value});
    return RowsReply(Table({"ObjectId:int", "Property", "Value"}, rows));
}

class VCenterPagesTest : public RightPaneTest
{
protected:
    void TearDown() override { view.hide(); }
    std::string Dump() const { return DumpList(view.GetMainList()); }
    // The general reply is queued first, so that statements sent while the tab is being left find
    // an answer.
    void Leave(RightViewPage& page, const TREEITEMDATA& node)
    {
        transport->Answer("SqlQuery", "0", -1);
        page.LeaveTab(page.GetCurrentTab(), &server, &node);
    }
};

TEST_F(VCenterPagesTest, TheVCenterSummaryWithoutStatusOrFolders)
{
    VMVCenterViewPage page;
    ShowPane(page);
    // The space and WHERE after the table name keep this fragment from matching the VMServerStatus
    // statement, which has its own reply below.
    transport->AnswerContaining("SqlQuery", "FROM VMServer WHERE",
                                RowsReply(Table({"ServerId:int", "Attribute", "Value"},
                                                {{"8", "Name", "vc.plant"}, {"8", "IPAddress", "127.0.0.1"}, {"8", "Port", "0"}})));
    transport->AnswerContaining("SqlQuery", "GROUP BY",
                                RowsReply(Table({"Value", "count:int"}, {{"Datacenter", "1"}, {"VirtualMachine", "3"}})));
    // The status table has its columns but no rows. The counts above name no folders either, so
    // the summary has to cope with both gaps.
    transport->AnswerContaining("SqlQuery", "FROM VMServerStatus", RowsReply(Table({"VMServerId:int", "Property", "Value"}, {})));
    const TREEITEMDATA node = VCenterNode(8, SUB_VC_SERVER);
    Enter(VMVCenterViewPage::kSummary, node);
    ExpectGolden("users", "VCenterSummary.txt", Readable(transport->Calls()) + Dump());
    EXPECT_EQ(page.GetRefreshInterval(), 10000u);
    Leave(page, node);
}

TEST_F(VCenterPagesTest, RecentTasksShowEachJobsStatusAndRegisterOnlyWhileShown)
{
    VMVCenterViewPage page;
    ShowPane(page);
    const TREEITEMDATA node = VCenterNode(8, SUB_VC_SERVER);
    // Three empty replies match the three statements that the summary test above scripts one by
    // one; the summary's content does not matter here.
    transport->Answer("SqlQuery", RowsReply(Table({"Value"}, {})), 3);
    Enter(VMVCenterViewPage::kSummary, node);
    // The summary's calls are dropped so that the golden file starts with the switch to Recent
    // Tasks.
    transport->ClearCalls();
    std::vector<std::vector<std::string>> rows;
    // A job has no row of its own: each property is a row that repeats the job id, and the page
    // has to put them together. The six jobs below make 20 rows.
    const auto job = [&](const std::string& id, const std::vector<std::pair<std::string, std::string>>& properties) {
        for (const auto& [property, value] : properties) rows.push_back({"8", id, property, value});
    };
    // The jobs cover a queued one, a running one with and without progress, a failed one with and
    // without an error text, and a finished one. The last description contains tags, so the dump
    // shows how markup in a name is listed.
    job("task-1", {{"Description", "Create snapshot"}, {"Target", "vm-web"}, {"State", "queued"}, {"QueueTime", "08:00"}});
    job("task-2", {{"Description", "Revert"}, {"Target", "vm-db"}, {"State", "running"}, {"Progress", "40"}});
    job("task-3", {{"Description", "Power on"}, {"State", "running"}});
    job("task-4", {{"Description", "Remove"}, {"State", "error"}, {"Error", "The object has already been deleted"}});
    job("task-5", {{"Description", "Rename"}, {"State", "error"}});
    job("task-6", {{"Description", "<b>Power off</b>"}, {"State", "success"}, {"InitiatedBy", "PLANT\\admin"},
                   {"StartTime", "08:01"}, {"CompleteTime", "08:02"}});
    transport->AnswerContaining("SqlQuery", "FROM VMRecentJobs",
                                RowsReply(Table({"ServerId:int", "JobId", "Property", "Value"}, rows)));
    Enter(VMVCenterViewPage::kRecentTasks, node);
    // This tab asks to be refreshed ten times as often as the summary, whose interval is 10000.
    EXPECT_EQ(page.GetRefreshInterval(), 1000u);
    ExpectGolden("users", "VCenterRecentTasks.txt", Readable(transport->Calls()) + Dump());

    // Another vCenter server on the same tab registers again; Summary ends the callbacks.
    transport->ClearCalls();
    // The calls were cleared just before, so the registration made for server 8 is not part of the
    // list checked below.
    const TREEITEMDATA other = VCenterNode(9, SUB_VC_SERVER);
    // The tab stays and only the node changes, hence RefreshTab and not Enter.
    page.RefreshTab(VMVCenterViewPage::kRecentTasks, &server, &other);
    EXPECT_EQ(page.GetObjectId(), 9);
    transport->Answer("SqlQuery", RowsReply(Table({"Value"}, {})), 3);
    Enter(VMVCenterViewPage::kSummary, other);
    // Only the callback calls are collected, in the order they were sent, since the statements
    // between them are not the point here.
    std::string callbacks;
    for (const std::string& call : transport->Calls())
        if (call.find("Callbacks") != std::string::npos) callbacks += call + "\n";
    // The first two calls come from the refresh for server 9, which ends the old registration
    // before it makes a new one. The third comes from entering Summary; without it the callbacks
    // would go on with the tab no longer shown.
    EXPECT_EQ(callbacks, "UnregisterForCallbacks(\"VMRecentJobs\", 3)\nRegisterForCallbacks(\"VMRecentJobs\", 3)\n"
                         "UnregisterForCallbacks(\"VMRecentJobs\", 3)\n");
    // A double click asks nothing of anyone.
    page.OnDoubleClick(&server, 0, &view);
    Leave(page, other);
}

TEST_F(VCenterPagesTest, TheInventoryPagesShowTheirObjectsRows)
{
    std::string dumps;
    VMVCenterServersViewPage servers;
    ShowPane(servers);
    // Each server has only its Type row, so the list is built without names or addresses.
    transport->AnswerContaining("SqlQuery", "[Attribute]='Type'",
                                RowsReply(Table({"ServerId:int", "Attribute", "Value"}, {{"8", "Type", "VMWare"}, {"9", "Type", "VMWare"}})));
    Enter(0, VCenterNode(0, SUB_VCENTER_SERVERS));
    EXPECT_EQ(servers.GetRefreshInterval(), 15000u);
    dumps += Dump();

    VMVirtualMachineViewPage machine;
    // The flag still holds the state of the page before, so it is reset each time a new page takes
    // over the pane.
    entered = false;
    ShowPane(machine);
    // The storage is 15 times 1024 cubed and does not fit in 32 bits, so it must be read as a
    // wider number. The guest system's name has angle brackets, which must come out as text.
    transport->AnswerContaining("SqlQuery", "FROM VMObject WHERE",
                                PropertyRows(73, {{"Name", "vm-web"}, {"HostName", "web01"}, {"IPAddress", "127.0.0.20"},
                                                  {"GuestOSName", "Linux <64-bit>"}, {"Memory", "2048"}, {"CPUCount", "2"},
                                                  {"ProvisionedStorage", "16106127360"}}));
    Enter(0, VCenterNode(73, SUB_VC_VIRTUAL_WORKSTATION));
    dumps += Dump();

    VMVirtualAppViewPage app;
    entered = false;
    ShowPane(app);
    // Only two properties are given, so the dump shows how the page treats the ones that are
    // absent.
    transport->AnswerContaining("SqlQuery", "FROM VMObject WHERE", PropertyRows(80, {{"Name", "shop"}, {"Memory", "512"}}));
    Enter(0, VCenterNode(80, SUB_VC_VIRTUAL_APP));
    dumps += Dump();

    VMDatacenterViewPage datacenter;
    entered = false;
    ShowPane(datacenter);
    transport->AnswerContaining("SqlQuery", "FROM VMObject WHERE", PropertyRows(60, {{"Name", "Plant DC"}}));
    Enter(0, VCenterNode(60, SUB_VC_DATACENTER));
    EXPECT_EQ(datacenter.GetRefreshInterval(), 10000u);
    EXPECT_EQ(datacenter.GetObjectId(), 60);
    dumps += Dump();
    // Leaving works without a node, and the page then forgets its object: the id goes from 60 back
    // to -1.
    datacenter.LeaveTab(0, &server, nullptr);
    EXPECT_EQ(datacenter.GetObjectId(), -1);

    VMFolderViewPage folder;
    entered = false;
    ShowPane(folder);
    // The folder has no properties at all, yet its Summary tab must still be there.
    transport->AnswerContaining("SqlQuery", "FROM VMObject WHERE", PropertyRows(61, {}));
    Enter(0, VCenterNode(61, SUB_VC_FOLDER));
    EXPECT_EQ(view.GetTabs().count(), 1);
    EXPECT_EQ(view.GetTabs().tabText(0), "Summary");
    dumps += Dump();
    folder.OnDoubleClick(&server, 0, &view);
    // The five dumps are compared as one text in the order the pages were shown, so moving or
    // adding a page changes the golden file.
    ExpectGolden("users", "VCenterInventoryPages.txt", dumps);
}

}  // namespace
