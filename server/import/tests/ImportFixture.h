/*
 * Runs the old-file import inside the test process, without starting a server. A test writes file
 * bytes and loads them with Load, or calls StartDatabase and then Import, which loads and converts
 * into the running database thread; Query reads the result back. Event log and log file are
 * process-wide, so SetUp redirects them into the fixture and its scratch folder, and TearDown puts
 * them back.
 */
#pragma once
// A scratch folder for old configuration files, the event log and the log file captured, and a
// configuration database thread on a new database with the access groups the server creates.
#include "BrevaneQuery.h"
#include "ConvertOldDatabase.h"
#include "DBThread.h"
#include "DataTable.h"
#include "EventLog.h"
#include "LogFile.h"
#include "OldConfigWriter.h"
#include "StringArrayEx.h"
#include "testing/ScratchDir.h"
#include "testing/TableDump.h"

#include <gtest/gtest.h>

#include <mutex>
#include <string>
#include <vector>

class ImportFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The writer may be called from the database thread as well as from the test, hence the
        // lock. It holds a pointer to this fixture, so it must be removed before the fixture goes
        // away.
        SetEventLogWriter([this](int, const std::string& text) {
            std::lock_guard guard(m_eventsLock);
            m_events.push_back(text);
        });
        m_savedLogPattern = GetLogFile().GetFileNamePattern();
        GetLogFile().SetFileNamePattern(dir.File("Brevane.log"));
    }
    void TearDown() override
    {
        // The thread stops first, while the event writer and the log file it may use are still in
        // place.
        if (m_threadStarted) thread.Stop(0);
        SetEventLogWriter({});
        GetLogFile().Close();
        GetLogFile().SetFileNamePattern(m_savedLogPattern);
    }

    std::string Path() const { return dir.File("Corviskline.cfg"); }
    int Load(CConvertOldDatabase& old, const std::string& bytes)
    {
        WriteOldConfig(Path(), bytes);
        return old.Load(Path());
    }
    std::vector<std::string> Events()
    {
        std::lock_guard guard(m_eventsLock);
        return m_events;
    }
    std::string LogText()
    {
        // Closes the log before reading, so that the file holds all that was written.
        GetLogFile().Close();
        std::ifstream in(dir.File("Brevane.log"));
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    // The database the server has created at this start, before its import.
    void StartDatabase()
    {
        thread.SetDatabaseFile(dir.File("Corviskline.db"));
        ASSERT_TRUE(thread.StartThread());
        // Set only once the assertion above has passed, so TearDown does not stop a thread that
        // failed to start.
        m_threadStarted = true;
        Execute({"insert into AccessGroups (Name, SystemGroup) values ('Unrestricted', 1)",
                 "insert into AccessGroups (Name, SystemGroup) values ('All Users', 1)",
                 "insert into BrevaneConfig (id) values (1)"});
    }
    void Execute(const std::vector<std::string>& statements)
    {
        CStringArrayEx list;
        for (const std::string& statement : statements) list.Add(statement);
        ASSERT_EQ(thread.ExecuteQueriesAsSystem(list, nullptr, 0), 0);
    }
    void Import(const std::string& bytes)
    {
        CConvertOldDatabase old;
        // The result is not checked: whatever could be read from a damaged file is converted too.
        Load(old, bytes);
        old.ConvertAll(thread);
    }
    // Every row of the result, cells joined with "|".
    std::vector<std::string> Query(const std::string& sql)
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        CDataTable table;
        // EXPECT, because gtest's ASSERT macros cannot be used in a function that returns a value.
        EXPECT_EQ(query.ExecuteInto(thread, table), 0) << sql;
        Lines rows = Dump(table);
        rows.erase(rows.begin());
        return rows;
    }

    CScratchDir dir;
    CDBThread thread;

private:
    std::mutex m_eventsLock;
    std::vector<std::string> m_events;
    std::string m_savedLogPattern;
    bool m_threadStarted = false;
};
