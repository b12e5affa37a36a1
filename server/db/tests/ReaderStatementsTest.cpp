// The statements a reader keeps between reads: found by text and rights together, bounded by
// bytes, short texts only, and handed back ready for a new caller.
#include "ReaderStatements.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace {

using Statement = std::unique_ptr<sqlite3_stmt, decltype(&sqlite3_finalize)>;

class ReaderStatements : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_EQ(sqlite3_open(":memory:", &m_db), SQLITE_OK); }
    void TearDown() override
    {
        kept.Clear();
        EXPECT_EQ(sqlite3_close(m_db), SQLITE_OK) << "a statement was left unfinalised";
    }

    sqlite3_stmt* Prepare(const std::string& sql)
    {
        sqlite3_stmt* statement = nullptr;
        EXPECT_EQ(sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr), SQLITE_OK) << sql;
        return statement;
    }
    Statement Take(const std::string& sql, int64_t rights)
    {
        return Statement(kept.Take(sql, rights).statement, &sqlite3_finalize);
    }

    CReaderStatements kept;

private:
    sqlite3* m_db = nullptr;
};

TEST_F(ReaderStatements, AStatementIsFoundByItsTextAndRightsAndTheOldestGoPastTheByteBound)
{
    // Far more than the bound holds.
    constexpr int kStatements = 5000;
    for (int i = 0; i < kStatements; ++i) {
        const std::string sql = "select " + std::to_string(i);
        kept.Keep(sql, 1, {Prepare(sql), true});
    }
    EXPECT_LE(kept.KeptBytes(), CReaderStatements::kMaxKeptBytes);
    EXPECT_GT(kept.KeptBytes(), CReaderStatements::kMaxKeptBytes / 2);
    EXPECT_FALSE(Take("select 0", 1));
    const std::string last = "select " + std::to_string(kStatements - 1);
    EXPECT_FALSE(Take(last, 3));
    const CReaderStatements::Kept found = kept.Take(last, 1);
    const Statement owned(found.statement, &sqlite3_finalize);
    ASSERT_TRUE(owned);
    EXPECT_TRUE(found.replicable);
    EXPECT_EQ(sqlite3_sql(owned.get()), last);
    EXPECT_FALSE(Take(last, 1));
}

TEST_F(ReaderStatements, ALongTextIsNotKept)
{
    const std::string sql = "select 1 /*" + std::string(CReaderStatements::kMaxKeptTextBytes, 'x') + "*/";
    kept.Keep(sql, 1, {Prepare(sql), true});
    EXPECT_FALSE(Take(sql, 1));
    EXPECT_EQ(kept.KeptBytes(), 0u);
}

// A statement kept in the middle of its result, with a value bound, comes back at its start and
// unbound.
TEST_F(ReaderStatements, AKeptStatementComesBackResetAndUnbound)
{
    sqlite3_stmt* statement = Prepare("select ?1 union all select ?1");
    ASSERT_EQ(sqlite3_bind_int(statement, 1, 7), SQLITE_OK);
    ASSERT_EQ(sqlite3_step(statement), SQLITE_ROW);
    kept.Keep("select ?1 union all select ?1", 1, {statement, false});
    const Statement taken = Take("select ?1 union all select ?1", 1);
    ASSERT_TRUE(taken);
    int rows = 0;
    while (sqlite3_step(taken.get()) == SQLITE_ROW) {
        EXPECT_EQ(sqlite3_column_type(taken.get(), 0), SQLITE_NULL);
        ++rows;
    }
    EXPECT_EQ(rows, 2);
}

}  // namespace
