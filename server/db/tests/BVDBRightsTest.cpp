/*
 * Opens a configuration database in a scratch folder and checks what its authorizer allows under
 * different rights masks. Statements in the table test pass through Run, which sets the mask,
 * raises the replicable flag, executes, and returns the result code with the flag as the statement
 * left it. The cases share one open database and run in order, so a row added by an allowed
 * statement is still there for later ones. The password test reads the row stored by SetUp under
 * two masks and compares what comes back.
 */
#include "BVDB.h"
#include "BVDBTestSupport.h"
#include "TablePolicy.h"

#include <gtest/gtest.h>

namespace {

// The authorizer of a real configuration database, driven through the connection's rights mask.
class DatabaseRights : public ::testing::Test {
protected:
    void SetUp() override
    {
        db.SetFileName(dir.File("Corviskline.db"));
        ASSERT_EQ(db.Open(), 0);
        db.SetRightsMask(kAllRights);
        // Inserted after the full mask is set, because this statement passes through the
        // authorizer too. The password test reads this row.
        ASSERT_EQ(Exec(db.GetHandle(), "INSERT INTO TerminalServers (id, Name, Password) VALUES (1, 'ts1', 'x1')"),
                  SQLITE_OK);
    }

    // Runs one statement under `mask`; the result code and whether it may go to the partner.
    std::pair<int, bool> Run(int64_t mask, const std::string& sql)
    {
        db.SetRightsMask(mask);
        // A statement can clear the flag, so it is raised before each run. Without this, the false
        // left by reading Version would carry over into the next case.
        db.SetReplicable(true);
        const int rc = Exec(db.GetHandle(), sql);
        return {rc, db.IsReplicable()};
    }

    CScratchDir dir;
    CBVDB db;
};

TEST_F(DatabaseRights, MaskDecidesEachTableAccess)
{
    // Masks build on 0x3: adding 0x400 lets the insert into Terminals pass, and adding 0x200 lets
    // the update pass but not the delete. The two results are independent: the update that counts
    // TerminalStats rows succeeds yet is not replicable, while a refused insert can leave the flag
    // true.
    struct Case {
        int64_t mask;
        const char* sql;
        int rc;
        bool replicable;
    } cases[] = {
        {0x3, "SELECT * FROM Terminals", SQLITE_OK, true},
        {0x3, "INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (5, 'Name', 'T5')", SQLITE_AUTH, true},
        {0x403, "INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (5, 'Name', 'T5')", SQLITE_OK, true},
        {0x203, "UPDATE Terminals SET Value = 'T6'", SQLITE_OK, true},
        {0x203, "DELETE FROM Terminals", SQLITE_AUTH, true},
        {0x3, "INSERT INTO BrevanePermissions (GroupName, Permissions) VALUES ('g', 3)", SQLITE_AUTH, true},
        {0x13, "INSERT INTO BrevanePermissions (GroupName, Permissions) VALUES ('g', 3)", SQLITE_OK, true},
        {0x3, "SELECT * FROM Version", SQLITE_OK, false},
        {0x3, "INSERT INTO Locks DEFAULT VALUES", SQLITE_OK, true},
        {0x3, "INSERT INTO TerminalStats DEFAULT VALUES", SQLITE_OK, false},
        {0x203, "UPDATE Terminals SET Value = (SELECT count(*) FROM TerminalStats)", SQLITE_OK, false},
        {0x7FFFFFFF, "UPDATE Version SET Version = 10", SQLITE_AUTH, false},
        {0x7FFFFFFF, "DELETE FROM triggerdata", SQLITE_AUTH, true},
        {0x3, "CREATE TRIGGER Planted AFTER INSERT ON Tree BEGIN DELETE FROM Terminals; END", SQLITE_AUTH, true},
        {0x3, "DROP TABLE Terminals", SQLITE_AUTH, false},  // touches sqlite_master too
        {0x3, "PRAGMA synchronous = OFF", SQLITE_AUTH, true},
        {0x3, "PRAGMA table_info(Terminals)", SQLITE_OK, true},
        {kAllRights, "DELETE FROM Terminals", SQLITE_OK, true},
        // Codes newer than the rights table are refused like any unknown code.
        {kAllRights, "SAVEPOINT s", SQLITE_AUTH, true},
        {kAllRights, "WITH RECURSIVE n(x) AS (SELECT 1 UNION ALL SELECT x + 1 FROM n WHERE x < 3) SELECT x FROM n",
         SQLITE_AUTH, true},
    };
    for (const auto& c : cases) {
        const auto [rc, replicable] = Run(c.mask, c.sql);
        EXPECT_EQ(rc, c.rc) << c.sql;
        EXPECT_EQ(replicable, c.replicable) << c.sql;
    }
    // The lookup ignores case, so "terminals" finds the same table as "Terminals".
    EXPECT_TRUE(db.IsReplicatedTable("Terminals"));
    EXPECT_TRUE(db.IsReplicatedTable("terminals"));
    EXPECT_FALSE(db.IsReplicatedTable("Version"));
}

TEST_F(DatabaseRights, PasswordsAreHiddenFromCallersWhoCannotEditTheirTable)
{
    db.SetRightsMask(0x3);
    // The select is still allowed and returns its row, with the Password cell as NULL. A refused
    // select would give no rows, and index 0 would then be out of range.
    EXPECT_EQ(Rows(db.GetHandle(), "SELECT Name, Password FROM TerminalServers")[0][1], std::nullopt);
    // Adding 0x200000 to 0x3 brings the stored text back.
    db.SetRightsMask(0x200003);
    EXPECT_EQ(Rows(db.GetHandle(), "SELECT Name, Password FROM TerminalServers")[0][1], Cell("x1"));
}

}  // namespace
