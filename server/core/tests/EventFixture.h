#pragma once
// The configuration and history database threads on scratch files, a recording stand-in for the
// synchronisation manager, and a server manager of the test's own whose settings cache holds the
// database's BrevaneConfig row.
#include "BVDBMgr.h"
#include "BrevaneQuery.h"
#include "DataTable.h"
#include "RecordingSync.h"
#include "StringArrayEx.h"
#include "testing/ScratchDir.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

inline void RunSql(CDBThread& thread, const std::string& sql)
{
    CStringArrayEx statements;
    statements.push_back(sql);
    ASSERT_EQ(thread.ExecuteQueriesAsSystem(statements, nullptr, 0), 0) << sql;
}
inline CDataTable Select(CDBThread& thread, const std::string& sql)
{
    CBrevaneQuery query;
    query.SetSql(sql);
    CDataTable rows;
    EXPECT_EQ(query.ExecuteInto(thread, rows), 0) << sql << ": " << query.GetErrorText();
    return rows;
}
// Each row's cells as texts (NULL reads as "").
inline std::vector<std::vector<std::string>> Texts(CDBThread& thread, const std::string& sql)
{
    const CDataTable rows = Select(thread, sql);
    std::vector<std::vector<std::string>> texts;
    for (int64_t r = 0; r < rows.GetRowCount(); ++r) {
        std::vector<std::string> row;
        for (int64_t c = 0; c < rows.GetColumnCount(); ++c)
            row.push_back(rows.GetStringAt(r, c));
        texts.push_back(row);
    }
    return texts;
}

class EventFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sync = std::make_shared<RecordingSync>();
        previousSync = InstallSyncServices(sync);
        config.SetDatabaseFile(folder.File("Corviskline.db"));
        ASSERT_TRUE(config.StartThread());
        history.SetDatabaseFile(folder.File("CKHistory.db"));
        ASSERT_TRUE(history.StartThread());
        RunSql(config, "insert into BrevaneConfig (id) values (1)");
    }
    void TearDown() override
    {
        history.Stop(0);
        config.Stop(0);
        InstallSyncServices(previousSync);
    }

    // Sets a BrevaneConfig column and loads the row into the settings cache.
    void Configure(const std::string& column, const std::string& value)
    {
        RunSql(config, "update BrevaneConfig set [" + column + "] = '" + value + "'");
        LoadSettingsCache();
    }
    void LoadSettingsCache()
    {
        const CDataTable row = Select(config, "select * from BrevaneConfig");
        manager.Lock();
        manager.SettingsCache = row;
        manager.Unlock();
    }

    CScratchDir folder;
    std::shared_ptr<RecordingSync> sync;
    std::shared_ptr<CSyncServices> previousSync;
    CDBThread config;
    CHistoryDBThread history;
    CBVDBMgr manager;
};
