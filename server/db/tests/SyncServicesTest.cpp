/*
 * Checks what the process-wide sync services answer while no partner server is set up, and how
 * another object takes their place. Submitting gives a negative number, replicating leaves the
 * table empty, and the file calls return false or -1 without filling their outputs. The last test
 * swaps the installed object and puts the first one back, because the other tests reach the same
 * one through GetSyncServices.
 */
#include "DataTable.h"
#include "StringArrayEx.h"
#include "SyncServices.h"
#include "TablePolicy.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

TEST(SyncServices, AServerWithoutPartnerIsMasterAndRunsEveryRequestItself)
{
    const std::shared_ptr<CSyncServices> sync = GetSyncServices();
    ASSERT_NE(sync, nullptr);
    EXPECT_TRUE(sync->IsMaster());

    CStringArrayEx statements;
    statements.push_back("UPDATE Terminals SET Value='x'");
    CDataTable table;
    // The list points at the local table, so the row count checked at the end covers the calls
    // that take several results too.
    const DataTableList results{&table};
    // A negative answer tells the database thread to run the request locally.
    EXPECT_LT(sync->SubmitQueries(statements, nullptr, &table, "alice", kAllRights), 0);
    EXPECT_LT(sync->SubmitMultipleQueries(statements, &results, "alice", kAllRights), 0);
    EXPECT_LT(sync->SubmitSaveTable(table, "Terminals", false, "alice", kAllRights), 0);
    EXPECT_LT(sync->SubmitHistoryQueries(statements, nullptr, &table, "alice", kAllRights), 0);
    EXPECT_LT(sync->SubmitMultipleHistoryQueries(statements, &results, "alice", kAllRights), 0);
    sync->ReplicateQueries(statements, nullptr, "alice", kAllRights);
    sync->ReplicateSaveTable(table, "Terminals", false, "alice", kAllRights);
    EXPECT_EQ(table.GetRowCount(), 0);
}

TEST(SyncServices, ALoneMasterHasNoPartnerToSendOrDeleteFilesThrough)
{
    const std::shared_ptr<CSyncServices> sync = GetSyncServices();
    // False: no link holds the file, so the caller may delete its upload.
    EXPECT_FALSE(sync->SendFileToPeers("/tmp/x/tmp/module.bin", "module"));
    std::string output = "unchanged";
    // A refused call must leave the output argument alone; the preset text reveals an overwrite
    // that an empty string could hide.
    EXPECT_EQ(sync->SendFileToMaster("/tmp/x/tmp/module.bin", "module", output), -1);
    EXPECT_EQ(output, "unchanged");

    const std::vector<std::string> names{"a.txt", "b.txt"};
    sync->DeleteFilesOnPeers(names, "alice");
    CDataTable table;
    EXPECT_EQ(sync->DeleteFilesOnMaster(names, "alice", &table), -1);
    EXPECT_EQ(table.GetColumnCount(), 0);
    EXPECT_EQ(table.GetRowCount(), 0);
}

TEST(SyncServices, TheSynchronisationManagerInstallsItsOwnAndCanBeReplaced)
{
    auto manager = std::make_shared<CStandaloneSync>();
    manager->SetMaster(false);
    // Installing hands back the object that was in place, kept here so that the last line can
    // restore it.
    const std::shared_ptr<CSyncServices> original = InstallSyncServices(manager);
    EXPECT_EQ(GetSyncServices(), manager);
    EXPECT_FALSE(GetSyncServices()->IsMaster());

    // Uninstalling falls back to a lone master, never to nothing.
    EXPECT_EQ(InstallSyncServices(nullptr), manager);
    ASSERT_NE(GetSyncServices(), nullptr);
    EXPECT_TRUE(GetSyncServices()->IsMaster());
    InstallSyncServices(original);
}

}  // namespace
