#include "Authorizer.h"
#include "ReplaceClause.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

namespace {

// A real database with a few tables of each kind, its authorizer wired to a rights mask.
class AuthorizerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
        db.reset(raw);
        Exec("CREATE TABLE Terminals ([TerminalId] integer, [Attribute] text, [Value] text);"
             "CREATE TABLE Locks ([id] integer primary key, [Name] text);"
             "CREATE TABLE TerminalStats ([TerminalId] integer, [Value] text);"
             "CREATE TABLE TerminalServers ([id] integer primary key, [Name] text, [Password] text);"
             "CREATE TABLE Tree ([id] integer primary key on conflict replace, [Name] text);"
             "CREATE TABLE UserTree ([Name] text CHECK (replace(Name, ' ', '') <> ''),"
             " [id] integer primary key on conflict replace);"
             "CREATE TABLE Version ([Version] integer);"
             "CREATE TABLE triggerdata ([tablename] text, [rowid] integer);"
             "CREATE TRIGGER TerminalsInsertTrigger AFTER INSERT ON Terminals BEGIN "
             "INSERT INTO triggerdata VALUES ('Terminals', new.rowid); END;"
             "INSERT INTO TerminalServers VALUES (1, 'ts1', 'secret');");
        replacing = TablesThatReplace(db.get());
        sqlite3_set_authorizer(db.get(), &AuthorizerFixture::Callback, this);
    }

    static int Callback(void* self, int action, const char* a1, const char* a2, const char* database,
                        const char* trigger)
    {
        auto* f = static_cast<AuthorizerFixture*>(self);
        const AuthorizerContext context{f->policies, f->mask,      f->replicable,
                                        f->db.get(), f->own,       f->statement, &f->replacing};
        return AuthorizeAccess(context, action, a1, a2, database, trigger);
    }

    void Exec(const char* sql) { ASSERT_EQ(sqlite3_exec(db.get(), sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql; }

    // Runs `sql` under `rights`; returns the result code, the replicable mark and the first value.
    int Run(int64_t rights, const std::string& sql, std::string* firstValue = nullptr)
    {
        mask = rights;
        replicable = true;
        int rc = SQLITE_OK;
        const char* tail = sql.c_str();
        while (rc == SQLITE_OK && *tail) {
            sqlite3_stmt* stmt = nullptr;
            statement = tail;
            rc = sqlite3_prepare_v2(db.get(), tail, -1, &stmt, &tail);
            statement = {};
            if (rc != SQLITE_OK || !stmt) break;
            int step;
            while ((step = sqlite3_step(stmt)) == SQLITE_ROW)
                if (firstValue) {
                    const auto* text = sqlite3_column_text(stmt, 0);
                    *firstValue = text ? reinterpret_cast<const char*>(text) : "<null>";
                }
            sqlite3_finalize(stmt);
            if (step != SQLITE_DONE) rc = step;
        }
        return rc;
    }

    struct Closer {
        void operator()(sqlite3* d) const { sqlite3_close(d); }
    };
    std::unique_ptr<sqlite3, Closer> db;
    PolicyMap policies = ConfigurationPolicies();
    int64_t mask = kAllRights;
    bool replicable = true;
    bool own = false;
    std::string_view statement;
    std::set<std::string, NoCaseLess> replacing;
};

TEST_F(AuthorizerFixture, RightsAndReplicationPerStatement)
{
    struct Case {
        int64_t mask;
        const char* sql;
        int rc;
        bool replicable;
    } cases[] = {
        {0x3, "SELECT * FROM Terminals", SQLITE_OK, true},
        {0x3, "INSERT INTO Terminals VALUES (1, 'a', 'b')", SQLITE_AUTH, true},
        {0x3, "INSERT INTO Locks (Name) VALUES ('x')", SQLITE_OK, true},
        {0x3, "INSERT INTO TerminalStats VALUES (1, 'x')", SQLITE_OK, false},
        {0x203, "UPDATE Terminals SET Value = 'c'", SQLITE_OK, true},
        {0x203, "DELETE FROM Terminals", SQLITE_AUTH, true},
        {0x603, "INSERT INTO Terminals VALUES (2, 'a', 'b')", SQLITE_OK, true},
        {0x203, "UPDATE Terminals SET Value = (SELECT Value FROM TerminalStats LIMIT 1)", SQLITE_OK, false},
        {kAllRights, "DELETE FROM Terminals", SQLITE_OK, true},
        {0, "SELECT * FROM Terminals", SQLITE_AUTH, true},
        // A mask carrying the not-replicated mark is refused every table that is not replicated.
        {int64_t(kNotReplicated | 0x3), "SELECT * FROM TerminalStats", SQLITE_AUTH, false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Run(c.mask, c.sql), c.rc) << c.sql;
        EXPECT_EQ(replicable, c.replicable) << c.sql;
    }
}

// SQLite reports a REPLACE resolution as the insert or update alone, though it deletes rows.
TEST_F(AuthorizerFixture, ReplacingRowsNeedsTheDeleteRight)
{
    const struct {
        int64_t mask;
        const char* sql;
        int rc;
    } cases[] = {
        {0x203, "UPDATE OR REPLACE Terminals SET Value = 'c'", SQLITE_AUTH},
        {0x203, "WITH w AS (SELECT 1) UPDATE OR\n/* why */ Replace Terminals SET Value = 'c'", SQLITE_AUTH},
        {0x603, "UPDATE OR REPLACE Terminals SET Value = 'c'", SQLITE_OK},
        {0x603, "REPLACE INTO Terminals VALUES (4, 'a', 'b')", SQLITE_OK},
        // The table's own key replaces on a conflict.
        {0x203, "UPDATE Tree SET Name = 'n'", SQLITE_AUTH},
        {0x603, "UPDATE Tree SET Name = 'n'", SQLITE_OK},
        {0x80003, "UPDATE UserTree SET Name = 'n'", SQLITE_AUTH},
        {0x90003, "UPDATE UserTree SET Name = 'n'", SQLITE_OK},
        // A call of replace() before the clause hides nothing.
        {0x203, "WITH x AS (SELECT replace('a', 'a', 'b')) UPDATE OR REPLACE Terminals SET Value = 'c'", SQLITE_AUTH},
        {0x203, "UPDATE Terminals SET Value = replace(Value, 'a', 'b') || replace/**/(Value, 'c', 'd')", SQLITE_OK},
        // The function, texts, names and comments are no clause, nor a REPLACE of another statement.
        {0x203, "UPDATE Terminals SET Value = replace (Value, 'a', 'b')", SQLITE_OK},
        {0x203, "UPDATE Terminals SET \"Value\" = 'or replace' /* or replace */ -- or replace", SQLITE_OK},
        {0x203, "INSERT OR REPLACE INTO Locks (Name) VALUES ('y'); UPDATE Terminals SET Value = 'x'", SQLITE_OK},
        // Parameters, columns, aliases and tables named replace.
        {0x203, "UPDATE Terminals SET Value = :replace", SQLITE_OK},
        {0x203, "UPDATE Terminals SET Value = @replace WHERE Attribute <> $replace", SQLITE_OK},
        {0x203, "UPDATE Terminals SET Value = (SELECT replace FROM (SELECT 1 AS replace))", SQLITE_OK},
        {0x203, "UPDATE Terminals SET Value = (SELECT t.replace FROM (SELECT 1 AS replace) t)", SQLITE_OK},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.mask, c.sql), c.rc) << c.sql;
}

// Where SQLite reads the word as a conflict resolution, and where as a name or the function.
TEST(ReplaceClause, FoundWhereSQLiteReadsAClauseOnly)
{
    const char* const clauses[] = {
        "REPLACE INTO t VALUES (1)",
        "replace/* c */into t VALUES (1)",
        "  -- lead\nREPLACE INTO t VALUES (1)",
        "INSERT OR REPLACE INTO t VALUES (1)",
        "INSERT OR\n-- why\nREPLACE INTO t VALUES (1)",
        "UPDATE OR REPLACE t SET a = 1",
        "UPDATE OR/**/REPLACE t SET a = 1",
        "WITH c AS (SELECT 1) REPLACE INTO t SELECT * FROM c",
        "WITH RECURSIVE c(x) AS (SELECT 1), d AS MATERIALIZED (SELECT (2)) REPLACE INTO t VALUES (1)",
        "WITH c AS (SELECT replace('a', 'a', 'b')) UPDATE OR REPLACE t SET a = 1",
        "WITH c AS NOT MATERIALIZED (SELECT 1) INSERT OR REPLACE INTO t SELECT * FROM c",
        "EXPLAIN QUERY PLAN REPLACE INTO t VALUES (1)",
        "EXPLAIN INSERT OR REPLACE INTO t VALUES (1)",
        "CREATE TABLE t (a INTEGER PRIMARY KEY ON CONFLICT REPLACE)",
        "CREATE TABLE t (a, UNIQUE (a) ON CONFLICT\tREPLACE)",
        "CREATE TABLE t (a UNIQUE ON CONFLICT REPLACE CHECK (a > 0))",
        "INSERT OR REPLACE",
        "REPLACE",
    };
    for (const char* sql : clauses) EXPECT_TRUE(HasReplaceClause(sql)) << sql;
    const char* const others[] = {
        "SELECT replace FROM (SELECT 1 AS replace)",
        "SELECT t.replace FROM t",
        "SELECT replace.a FROM t AS replace",
        "SELECT * FROM t replace WHERE replace.a = 1",
        "INSERT INTO t SELECT replace FROM u",
        "UPDATE t SET a = :replace, b = @replace, c = $replace, d = #replace",
        "UPDATE t SET replace = 1 WHERE replace = 2",
        "INSERT INTO t (replace) VALUES (replace('a', 'b', 'c'))",
        "UPDATE t SET a = 1 WHERE b OR replace(a, 'x', 'y') = 'z'",
        "UPDATE t SET a = 'or replace' /* or replace */ -- or replace",
        "UPDATE t SET a = \"replace\" || [replace] || `replace`",
        "WITH replace AS (SELECT 1) SELECT * FROM replace",
        "WITH c(replace) AS (SELECT 1) INSERT INTO t SELECT replace FROM c",
        "WITH c AS (SELECT 1) SELECT (1) replace FROM c",
        "INSERT INTO t VALUES (1) ON CONFLICT DO UPDATE SET a = replace",
        "INSERT INTO t VALUES (1); REPLACE INTO t VALUES (2)",
        "SELECT 1 AS replace",
    };
    for (const char* sql : others) EXPECT_FALSE(HasReplaceClause(sql)) << sql;
}

TEST_F(AuthorizerFixture, SchemaChangesNeedTheAdministerRight)
{
    const char* statements[] = {
        "CREATE TRIGGER Evil AFTER INSERT ON Locks BEGIN DELETE FROM Terminals; END",
        "CREATE VIEW V AS SELECT * FROM Terminals",
        "CREATE INDEX I ON Terminals (Attribute)",
        "ALTER TABLE Locks ADD COLUMN [Extra] text",
        "ATTACH DATABASE ':memory:' AS other",
        "PRAGMA user_version = 5",
        "DROP TABLE TerminalStats",
    };
    for (const char* sql : statements) {
        EXPECT_EQ(Run(0x3, sql), SQLITE_AUTH) << sql;
        EXPECT_EQ(Run(0x13, sql), SQLITE_OK) << sql;
    }
    for (const char* sql : {"PRAGMA case_sensitive_like = ON", "PRAGMA case_sensitive_like = OFF"})
        EXPECT_EQ(Run(kAllRights, sql), SQLITE_AUTH) << sql;
    EXPECT_EQ(Run(0x3, "PRAGMA table_info(Terminals)"), SQLITE_OK);
    EXPECT_EQ(Run(0x3, "PRAGMA user_version"), SQLITE_OK);
}

TEST_F(AuthorizerFixture, NewTablesNeedTheAdministerRightAndANameNoOtherTableUses)
{
    struct Case {
        int64_t mask;
        const char* sql;
        int rc;
    } cases[] = {
        // A temp table would take the place of the shared table for every unqualified statement.
        {0x3, "CREATE TEMP TABLE Terminals AS SELECT * FROM main.Terminals WHERE 0", SQLITE_AUTH},
        {0x3, "CREATE TEMP TABLE Scratch (a)", SQLITE_AUTH},
        {0x3, "CREATE TABLE Scratch (a)", SQLITE_AUTH},
        {0x3, "ANALYZE", SQLITE_AUTH},
        {kAllRights, "CREATE TEMP TABLE Terminals (a)", SQLITE_AUTH},
        {kAllRights, "CREATE TEMP TABLE brevanepermissions (GroupName, Permissions)", SQLITE_AUTH},
        {kAllRights, "CREATE TEMP TABLE TERMINALSTATS (a)", SQLITE_AUTH},
        {kAllRights, "CREATE TEMP VIEW Locks AS SELECT 1", SQLITE_AUTH},
        {kAllRights, "CREATE TEMP TABLE Scratch (a)", SQLITE_OK},
        {kAllRights, "CREATE TABLE scratch (a)", SQLITE_AUTH},
        {kAllRights, "CREATE TABLE Other (a)", SQLITE_OK},
        {kAllRights, "CREATE TEMP TABLE OTHER (a)", SQLITE_AUTH},
        {0x13, "ANALYZE", SQLITE_OK},
    };
    for (const auto& c : cases) EXPECT_EQ(Run(c.mask, c.sql), c.rc) << c.sql;
}

TEST_F(AuthorizerFixture, TransactionsBelongToTheConnection)
{
    for (const char* sql : {"BEGIN", "BEGIN IMMEDIATE", "COMMIT", "ROLLBACK", "SAVEPOINT s", "RELEASE s"}) {
        EXPECT_EQ(Run(0x3, sql), SQLITE_AUTH) << sql;
        EXPECT_EQ(Run(kAllRights, sql), SQLITE_AUTH) << sql;
    }
    own = true;
    EXPECT_EQ(Run(0x3, "BEGIN"), SQLITE_OK);
    EXPECT_EQ(Run(0x3, "ATTACH ':memory:' AS other"), SQLITE_OK);
    EXPECT_EQ(Run(0x3, "ROLLBACK"), SQLITE_OK);
}

TEST_F(AuthorizerFixture, InternalTablesAreWrittenOnlyByTheServer)
{
    EXPECT_EQ(Run(0x7FFFFFFF, "INSERT INTO triggerdata VALUES ('x', 1)"), SQLITE_AUTH);
    EXPECT_EQ(Run(0x7FFFFFFF, "DELETE FROM Version"), SQLITE_AUTH);
    EXPECT_EQ(Run(0x3, "SELECT * FROM triggerdata"), SQLITE_OK);
    // The change trigger still records on behalf of an ordinary caller.
    EXPECT_EQ(Run(0x603, "INSERT INTO Terminals VALUES (3, 'a', 'b')"), SQLITE_OK);
    std::string count;
    Run(0x3, "SELECT count(*) FROM triggerdata", &count);
    EXPECT_EQ(count, "1");
    EXPECT_EQ(Run(kAllRights, "DELETE FROM triggerdata"), SQLITE_OK);
}

TEST_F(AuthorizerFixture, PasswordColumnsNeedTheModifyRight)
{
    std::string value;
    EXPECT_EQ(Run(0x3, "SELECT Password FROM TerminalServers", &value), SQLITE_OK);
    EXPECT_EQ(value, "<null>");
    EXPECT_EQ(Run(0x200003, "SELECT Password FROM TerminalServers", &value), SQLITE_OK);
    EXPECT_EQ(value, "secret");
}

TEST_F(AuthorizerFixture, PointerFunctionsNoCallerAndIndexHelpersOnlyAdministrators)
{
    const char* refusedToAll[] = {
        "SELECT fts3_tokenizer('simple')",
        "SELECT fts3_tokenizer('simple', x'4141414141414141')",
        "SELECT fts5(NULL)",
        "SELECT load_extension('/tmp/x.so')",
        "SELECT 1 WHERE fts3_tokenizer('simple') IS NULL",
    };
    // SQLite reports a refused function as an error of the statement's text.
    for (const char* sql : refusedToAll) {
        EXPECT_EQ(Run(kAllRights, sql), SQLITE_ERROR) << sql;
        EXPECT_NE(std::string(sqlite3_errmsg(db.get())).find("not authorized"), std::string::npos) << sql;
    }
    for (const char* sql : {"SELECT rtreedepth(x'0001')", "SELECT rtreenode(2, x'00000000')"}) {
        EXPECT_EQ(Run(0x3, sql), SQLITE_ERROR) << sql;
        EXPECT_EQ(Run(0x13, sql), SQLITE_OK) << sql;
    }
    std::string value;
    EXPECT_EQ(Run(0, "SELECT printf('%d-%s', 7, lower('X'))", &value), SQLITE_OK);
    EXPECT_EQ(value, "7-x");
}

// They show the statements other callers keep prepared on the connection, literals included, and
// the file's pages.
TEST_F(AuthorizerFixture, StatementAndPageTablesOnlyAdministrators)
{
    for (const char* sql : {"SELECT sql FROM sqlite_stmt", "SELECT count(*) FROM sqlite_stmt",
                            "SELECT name FROM dbstat", "SELECT count(*) FROM dbstat('main')"}) {
        EXPECT_EQ(Run(0x3, sql), SQLITE_AUTH) << sql;
        EXPECT_EQ(Run(0x13, sql), SQLITE_OK) << sql;
    }
}

TEST(TablePolicy, ReplicatedTables)
{
    const PolicyMap config = ConfigurationPolicies();
    EXPECT_TRUE(IsReplicatedTable(config, "Terminals"));
    EXPECT_TRUE(IsReplicatedTable(config, "TerminalData"));
    EXPECT_TRUE(IsReplicatedTable(config, "triggerdata"));
    EXPECT_TRUE(IsReplicatedTable(config, "terminals"));
    EXPECT_FALSE(IsReplicatedTable(config, "TerminalStats"));
    EXPECT_FALSE(IsReplicatedTable(config, "Version"));
    const PolicyMap history = HistoryPolicies();
    EXPECT_FALSE(IsReplicatedTable(history, "HistoricalData"));
    EXPECT_TRUE(IsReplicatedTable(history, "EventHistory"));
}

}  // namespace
