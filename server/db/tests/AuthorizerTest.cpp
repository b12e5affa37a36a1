#include "Authorizer.h"
#include "DeleteGuard.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <memory>
#include <string>

namespace {

// A real database with a few tables of each kind, its authorizer and delete guard wired to a
// rights mask.
class AuthorizerFixture : public ::testing::Test {
protected:
    void SetUp() override
    {
        sqlite3* raw = nullptr;
        ASSERT_EQ(sqlite3_open(":memory:", &raw), SQLITE_OK);
        db.reset(raw);
        Exec("CREATE TABLE Terminals ([TerminalId] integer, [Attribute] text, [Value] text,"
             " UNIQUE (TerminalId, Attribute));"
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
        ASSERT_EQ(GuardDeletes(db.get(), guard), SQLITE_OK);
        sqlite3_set_authorizer(db.get(), &AuthorizerFixture::Callback, this);
    }

    static int Callback(void* self, int action, const char* a1, const char* a2, const char* database,
                        const char* trigger)
    {
        auto* f = static_cast<AuthorizerFixture*>(self);
        const AuthorizerContext context{f->policies, f->mask, f->replicable, f->db.get(), f->own};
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
            rc = sqlite3_prepare_v2(db.get(), tail, -1, &stmt, &tail);
            if (rc != SQLITE_OK) break;
            if (!stmt) continue;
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
    const DeleteRights guard{policies, mask};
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

// SQLite reports a REPLACE resolution as the insert or update alone, though it deletes the rows
// in its way: the guard refuses each such row to a caller without the delete right, however the
// text is spelled, and a REPLACE that deletes nothing passes.
TEST_F(AuthorizerFixture, ReplacingRowsNeedsTheDeleteRight)
{
    Exec("INSERT INTO Terminals VALUES (4501, 'MAC', 'm'), (4502, 'Note', 'n');"
         "INSERT INTO Tree VALUES (1, 'one'), (2, 'two');"
         "INSERT INTO UserTree VALUES ('one', 1), ('two', 2);");
    const std::string moveNote = "UPDATE OR REPLACE Terminals SET TerminalId = 4501, Attribute = 'MAC' "
                                 "WHERE TerminalId = 4502 AND Attribute = 'Note'";
    const struct {
        int64_t mask;
        std::string sql;
        int rc;
        // The rows of Terminals, Tree and UserTree after it.
        const char* rows;
    } cases[] = {
        {0x203, moveNote, SQLITE_AUTH, "2|2|2"},
        {0x203, ";" + moveNote, SQLITE_AUTH, "2|2|2"},
        {0x203, "SELECT 1;;" + moveNote, SQLITE_AUTH, "2|2|2"},
        {0x203, "WITH x AS (SELECT $v(;)) " + moveNote, SQLITE_AUTH, "2|2|2"},
        {0x203, "WITH x AS (SELECT :v(')) " + moveNote, SQLITE_AUTH, "2|2|2"},
        {0x203, "WITH x AS (SELECT @v(--)) " + moveNote, SQLITE_AUTH, "2|2|2"},
        {0x203, "UPDATE OR\n/* why */ Replace Terminals SET TerminalId = 4501, Attribute = 'MAC' WHERE TerminalId = 4502",
         SQLITE_AUTH, "2|2|2"},
        {0x603, moveNote, SQLITE_OK, "1|2|2"},
        {0x603, "REPLACE INTO Terminals VALUES (4501, 'MAC', 'x')", SQLITE_OK, "2|2|2"},
        // Nothing in the way: nothing is deleted.
        {0x203, "UPDATE OR REPLACE Terminals SET Value = 'c' WHERE TerminalId = 4502", SQLITE_OK, "2|2|2"},
        // The table's own key replaces on a conflict.
        {0x203, "UPDATE Tree SET id = 1 WHERE id = 2", SQLITE_AUTH, "2|2|2"},
        {0x203, "UPDATE Tree SET Name = 'n'", SQLITE_OK, "2|2|2"},
        {0x80003, "UPDATE UserTree SET id = 1 WHERE id = 2", SQLITE_AUTH, "2|2|2"},
        {0x90003, "UPDATE UserTree SET id = 1 WHERE id = 2", SQLITE_OK, "2|2|1"},
        // Another statement's REPLACE is that statement's own.
        {0x203, "INSERT OR REPLACE INTO Locks (Name) VALUES ('y'); UPDATE Terminals SET Value = 'x'", SQLITE_OK,
         "2|2|2"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sql);
        own = true;
        Exec("BEGIN");
        own = false;
        EXPECT_EQ(Run(c.mask, c.sql), c.rc);
        if (c.rc == SQLITE_AUTH) {
            EXPECT_STREQ(sqlite3_errmsg(db.get()), "not authorized");
        }
        std::string rows;
        Run(kAllRights,
            "SELECT (SELECT count(*) FROM Terminals) || '|' || (SELECT count(*) FROM Tree) || '|' || "
            "(SELECT count(*) FROM UserTree)",
            &rows);
        EXPECT_EQ(rows, c.rows);
        own = true;
        Exec("ROLLBACK");
        own = false;
    }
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
