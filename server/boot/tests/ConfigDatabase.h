#pragma once
// A real configuration database on a scratch file, served by its own database thread, with
// helpers to seed rows and read them back as the server would.
#include "BrevaneQuery.h"
#include "DBThread.h"
#include "DataTable.h"
#include "testing/ScratchDir.h"

#include <gtest/gtest.h>

#include <string>

class ConfigDatabase : public ::testing::Test
{
protected:
    void SetUp() override
    {
        config.SetDatabaseFile(folder.File("Corviskline.db"));
        ASSERT_TRUE(config.StartThread());
    }
    void TearDown() override { config.Stop(0); }

    void Exec(const std::string& sql)
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        ASSERT_EQ(query.Execute(config), 0) << sql << ": " << query.GetErrorText();
    }
    CDataTable Select(const std::string& sql)
    {
        CBrevaneQuery query;
        query.SetSql(sql);
        CDataTable result;
        EXPECT_EQ(query.ExecuteInto(config, result), 0) << sql << ": " << query.GetErrorText();
        return result;
    }
    // The first cell, "" without a row.
    std::string Value(const std::string& sql)
    {
        const CDataTable result = Select(sql);
        return result.GetRowCount() > 0 ? result.GetStringAt(0, 0) : "";
    }
    // Change records since the last call, as "<table> <operation>" each.
    std::vector<std::string> Changes()
    {
        CDataTable records;
        config.GetTriggerData(records);
        std::vector<std::string> changes;
        for (int64_t row = 0; row < records.GetRowCount(); ++row)
            changes.push_back(records.GetString(row, "table") + " " + records.GetString(row, "operation"));
        return changes;
    }
    void AddTerminal(int64_t id, const std::string& name, const std::string& mac)
    {
        const std::string prefix = "Insert into Terminals (TerminalId, Attribute, Value) values (" + std::to_string(id);
        Exec(prefix + ", 'Name', '" + name + "')");
        Exec(prefix + ", 'MAC', '" + mac + "')");
    }

    CScratchDir folder;
    CDBThread config;
};
