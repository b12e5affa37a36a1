/*
 * Gives tests a running database thread with the files object on top, and turns results into plain
 * strings and vectors that can be compared directly. SetUp starts the database before the files
 * object that uses it, and TearDown takes them down in the opposite order. The free helpers read
 * and write whole files and build a capability file from tables in memory.
 */
#pragma once
// A scratch install folder with a real configuration database thread and the server's files object
// on it, recording event-log entries and install events; and makers of the installable files.
#include "BrevaneQuery.h"
#include "DB.h"
#include "DBThread.h"
#include "DataTable.h"
#include "EventLog.h"
#include "InstallFileMakers.h"
#include "PassPhrases.h"
#include "PegwitFileMaker.h"
#include "ServerFiles.h"
#include "StringArrayEx.h"
#include "Termcap.h"
#include "testing/ScratchDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <string>
#include <vector>


// In one read: byte by byte, the multi-megabyte downloads of the TFTP tests cost seconds each.
inline Bytes ReadFileBytes(const std::string& path)
{
    // Opening at the end makes tellg return the file's size. A missing file gives the same empty
    // result as an empty one.
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return {};
    Bytes bytes(static_cast<size_t>(in.tellg()));
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), std::streamsize(bytes.size()));
    bytes.resize(static_cast<size_t>(in.gcount()));
    return bytes;
}

inline void WriteFileBytes(const std::string& path, const Bytes& bytes)
{
    // The temporary stream closes at the end of the statement, so the content is on file before
    // the next step reads it. Failures are not reported.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// Capability tables: a row per entry, every row as wide as the column names.
struct CapabilityTable
{
    CDB_List columns;
    std::vector<CDB_List> rows;
};

inline CapabilityTable TerminalTable(std::vector<CDB_List> rows)
{
    return {{"Model", "Attribute", "V1", "V2", "V3", "V4", "V5"}, std::move(rows)};
}

// A null table is left out of the file.
inline void WriteCapabilities(const std::string& path, const CapabilityTable* terminals, const CapabilityTable* cameras)
{
    CDB db;
    for (auto [name, table] : {std::pair{"Terminal Capabilities", terminals}, std::pair{"Camera Capabilities", cameras}}) {
        if (!table) continue;
        db.addtable(name, table->columns, CDB_List(table->columns.size()), true);
        // The row is copied so it can be brought to the column count: a terminal row of 3 cells
        // gains 4 blank ones.
        for (CDB_List row : table->rows) {
            row.resize(table->columns.size());
            db.findtable(name)->insert(row);
        }
    }
    ASSERT_TRUE(WriteTermcapFile(db, path));
}

class FilesFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        config.SetDatabaseFile(folder.File("Corviskline.db"));
        ASSERT_TRUE(config.StartThread());
        files = std::make_unique<CServerFiles>(install, config);
        // The writer is global and captures this fixture, so TearDown has to clear it before the
        // object goes.
        SetEventLogWriter([this](int, const std::string& text) { eventLog.push_back(text); });
        files->SetInstallEventHook(
            [this](const std::string& name, const std::string& text) { installEvents.push_back(name + ": " + text); });
    }
    void TearDown() override
    {
        files.reset();
        config.Stop(0);
        SetEventLogWriter(nullptr);
    }

    // Every row of a statement, cells joined by '|'.
    std::vector<std::string> Rows(const std::string& sql)
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        CDataTable result;
        // A failed query is reported with its text, but the function goes on and returns what rows
        // there are.
        EXPECT_EQ(query.ExecuteInto(config, result), 0) << sql << ": " << query.GetErrorText();
        std::vector<std::string> rows;
        for (int64_t r = 0; r < result.GetRowCount(); ++r) {
            std::string row;
            for (int64_t c = 0; c < result.GetColumnCount(); ++c) row += (c ? "|" : "") + result.GetStringAt(r, c);
            rows.push_back(row);
        }
        return rows;
    }
    void Run(const std::string& sql)
    {
        CStringArrayEx list;
        list.push_back(sql);
        ASSERT_EQ(config.ExecuteQueriesAsSystem(list, nullptr, 0), 0) << sql;
    }

    // Declared first so that it is destroyed last, after the database thread whose file lies in
    // it.
    CScratchDir folder;
    const std::string install = folder.File("");
    CDBThread config;
    std::unique_ptr<CServerFiles> files;
    std::vector<std::string> eventLog;
    std::vector<std::string> installEvents;
};
