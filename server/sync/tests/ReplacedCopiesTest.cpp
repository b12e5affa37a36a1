#include "ReplacedCopies.h"
#include "StagedCopies.h"
#include "testing/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

std::vector<std::string> Names(const CScratchDir& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("")))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

// A keep copy cut short by a kill leaves its temporary file and journal: they are removed and do
// not count among the copies kept, which stay the newest finished ones.
TEST(ReplacedCopies, OnlyFinishedCopiesAreCountedAndDebrisIsRemoved)
{
    CScratchDir folder;
    const std::vector<std::string> made = {
        "Corviskline.db.replaced-20260101-100000",         "Corviskline.db.replaced-20260101-110000",
        "Corviskline.db.replaced-20260101-120000",         "Corviskline.db.replaced-20260101-130000",
        "Corviskline.db.replaced-20260101-140000.a1B2c3", "Corviskline.db.replaced-20260101-140000.a1B2c3-journal",
        "Corviskline.db",                                  "SyncUnreplayed.db",
    };
    for (const std::string& name : made) std::ofstream(folder.File(name)) << "x";

    RemoveUnfinishedReplacedCopies(folder.File(""));
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"Corviskline.db", "Corviskline.db.replaced-20260101-100000",
                                                       "Corviskline.db.replaced-20260101-110000",
                                                       "Corviskline.db.replaced-20260101-120000",
                                                       "Corviskline.db.replaced-20260101-130000", "SyncUnreplayed.db"}));

    for (const std::string& name : {made[4], made[5]}) std::ofstream(folder.File(name)) << "x";
    PruneReplacedCopies(folder.File(""));
    EXPECT_EQ(Names(folder), (std::vector<std::string>{"Corviskline.db", "Corviskline.db.replaced-20260101-110000",
                                                       "Corviskline.db.replaced-20260101-120000",
                                                       "Corviskline.db.replaced-20260101-130000", "SyncUnreplayed.db"}));
}

// A kill while a slave checked or installed its master's copy, or while a master made one, leaves
// the copy and SQLite's files beside it in the staging folder: the start removes them all (a
// received copy's journal left there refused every later copy), and nothing a console uploaded.
TEST(StagedCopies, TheStartRemovesWhatUnfinishedCopiesLeft)
{
    CScratchDir folder;
    std::filesystem::create_directory(folder.File("tmp"));
    for (const char* name : {"Corviskline.db", "Corviskline.db-journal", "Corviskline.db-wal", "Corviskline.db-shm",
                             "sync-copy-41-0.db", "sync-copy-41-0.db-journal", "backup.db", "backup.db-journal"})
        std::ofstream(folder.File(std::string("tmp/") + name)) << "x";

    RemoveUnfinishedStagedCopies(folder.File(""));
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator(folder.File("tmp")))
        left.push_back(entry.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"backup.db", "backup.db-journal"}));
}

}  // namespace
