#pragma once
// A fresh database file with an open connection, and short forms to run statements on it.
#include "DataTable.h"
#include "SqlConn.h"
#include "SqlQuery.h"

#include "testing/ScratchDir.h"

#include <gtest/gtest.h>

#include <string>

// A SELECT that takes far longer than one time slice.
inline constexpr const char* kLongSelect =
    "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i+1 FROM n WHERE i<1000000) SELECT i FROM n";

class SqlTestDatabase : public ::testing::Test
{
protected:
    // Starts a time-sliced fetch of kLongSelect and leaves it paused.
    void StartPausedFetch(CSqlQuery& query, CDataTable& table)
    {
        query.SetSql(kLongSelect);
        query.SetTimeSlice(10);
        ASSERT_EQ(query.ExecuteInto(conn_, table), SQLITE_BUSY);
    }
    void SetUp() override
    {
        conn_.SetFileName(dir_.File("test.db"));
        ASSERT_EQ(conn_.Open(), SQLITE_OK);
    }
    int Run(const std::string& sql)
    {
        CSqlQuery query;
        query.SetSql(sql);
        return query.ExecuteOn(conn_);
    }
    // The first cell of the result as text, "<none>" without rows.
    std::string Scalar(const std::string& sql)
    {
        CSqlQuery query;
        query.SetSql(sql);
        CDataTable table;
        EXPECT_EQ(query.ExecuteInto(conn_, table), SQLITE_OK) << query.GetErrorText();
        return table.GetRowCount() > 0 ? table.GetStringAt(0, 0) : "<none>";
    }

    CScratchDir dir_;
    CSqlConn conn_;
};
