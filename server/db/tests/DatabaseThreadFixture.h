#pragma once
// A configuration database thread on a scratch file, a recording stand-in for the synchronisation
// manager, and a queue standing in for the server core's window that counts change notifications.
#include "BVDBTestSupport.h"
#include "BrevaneQuery.h"
#include "BrevaneWindow.h"
#include "DBThread.h"
#include "DataTable.h"
#include "RecordingSync.h"
#include "StringArrayEx.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

template <class Thread>
class DatabaseThreadFixtureOf : public ::testing::Test
{
protected:
    void SetUp() override
    {
        sync = std::make_shared<RecordingSync>();
        previousSync = InstallSyncServices(sync);
        serverCore = CMessageQueue::Create([](UINT, WPARAM, LPARAM) -> LRESULT { return 0; });
        ASSERT_TRUE(serverCore);
        SetBrevaneWindow(serverCore);
        config.SetDatabaseFile(folder.File("Corviskline.db"));
        ASSERT_TRUE(config.StartThread());
    }
    void TearDown() override
    {
        config.Stop(0);
        SetBrevaneWindow(nullptr);
        serverCore->Close();
        InstallSyncServices(previousSync);
    }

    // Change notifications posted since the last call, with the database index of each.
    std::vector<WPARAM> Notifications()
    {
        std::vector<WPARAM> indexes;
        MSG msg;
        while (serverCore->PeekMessage(msg))
            if (msg.message == WM_DATABASE_CHANGED) indexes.push_back(msg.wParam);
        return indexes;
    }

    // The first cell of a statement's result, as the server itself would read it.
    std::string Value(CDBThread& thread, const std::string& sql)
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        CDataTable result;
        EXPECT_EQ(query.ExecuteInto(thread, result), 0) << sql << ": " << query.GetErrorText();
        return result.GetRowCount() > 0 && result.GetColumnCount() > 0 ? result.GetStringAt(0, 0) : "";
    }
    std::string Value(const std::string& sql) { return Value(config, sql); }

    static CStringArrayEx List(std::initializer_list<const char*> statements)
    {
        CStringArrayEx list;
        for (const char* statement : statements) list.push_back(statement);
        return list;
    }

    CScratchDir folder;
    std::shared_ptr<RecordingSync> sync;
    std::shared_ptr<CSyncServices> previousSync;
    std::shared_ptr<CMessageQueue> serverCore;
    Thread config;
};

using DatabaseThreadFixture = DatabaseThreadFixtureOf<CDBThread>;
