/*
 * Runs the server's procedures through the fixture, under a secured wrapper with a mask of its own
 * and from Tcl scripts, and compares the dumped answer tables with expected lines. Drops are also
 * checked in the database's own schema table, so an answer alone does not pass for a kept or
 * removed table. The address tests take their expected values from this machine's host name and
 * resolver, and from loopback, which is the one address written down here.
 */
#include "IPAddress.h"
#include "ProceduresFixture.h"
#include "SecuredProcService.h"
#include "StoredProcService.h"

#include <arpa/inet.h>
#include <unistd.h>

#include <cctype>

namespace {

class ServerProceduresTest : public ProceduresFixture
{
protected:
    // The comparison with sqlite_master is case sensitive, so the name must be spelt as in CREATE
    // TABLE.
    bool TableExists(const std::string& name)
    {
        CDataTable rows = Rows("SELECT count(*) FROM sqlite_master WHERE name = " + SqlQuoteString(name));
        return rows.GetInt64At(0, 0) == 1;
    }
};

TEST_F(ServerProceduresTest, DelTableNeedsAdministrationAndRunsUnderTheCallersRights)
{
    // The space and the closing bracket would break a DROP statement that left the name bare or
    // merely put it in brackets.
    ASSERT_TRUE(Sql("CREATE TABLE \"odd] name\" (x)"));
    const CDataTable input = TextTable({"Table", "odd] name"});

    // The refused call has to come before the administrator's, which removes the table.
    EXPECT_EQ(Dump(RunAs(kOperator, "DelTable", input)), (Lines{"Result|Error", "Access Denied|"}));
    EXPECT_TRUE(TableExists("odd] name"));

    EXPECT_EQ(Dump(RunAs(kAdmin, "DelTable", input)), Lines{""}) << "success writes nothing";
    EXPECT_FALSE(TableExists("odd] name"));

    EXPECT_EQ(Dump(RunAs(kAdmin, "DelTable", TextTable({"Table", "nosuch"}))),
              (Lines{"Result|Error", "Error|no such table: nosuch"}));
    // The last name is a whole statement: it must be taken as one table name, and Terminals is
    // looked up afterwards to show that nothing behind the semicolon ran.
    for (const char* kept : {"Version", "TRIGGERDATA", "temptriggerdata", "BootStatus", "x; DROP TABLE Terminals"})
    {
        const Lines answer = Dump(RunAs(kAdmin, "DelTable", TextTable({"Table", kept})));
        ASSERT_EQ(answer.size(), 2u) << kept;
        EXPECT_EQ(answer[1].substr(0, 6), "Error|") << kept;
    }
    EXPECT_TRUE(TableExists("Version"));
    EXPECT_TRUE(TableExists("Terminals"));
    EXPECT_NE(LogText().find("refused to drop table Version"), std::string::npos);
}

TEST_F(ServerProceduresTest, DelTableLeavesTheDecisionToTheAuthorizer)
{
    // The procedure's own right is not enough: the statement runs under the caller's mask, and the
    // table's policy refuses the drop.
    CCallerScope scope(Identity(kAdmin));
    CSecuredStoredProcedures procedures(security);
    procedures.SetRunAs(0x10, "script");
    CDataTable input = TextTable({"Table", "Terminals"});
    CDataTable output;
    procedures.Execute(thread, "DelTable", input, output);
    // The text tells the two checks apart: "Access Denied|" would mean the procedure's own right
    // was missing, while "not authorized" comes from the attempted drop.
    EXPECT_EQ(Dump(output), (Lines{"Result|Error", "Error|not authorized"}));
    EXPECT_TRUE(TableExists("Terminals"));
}

std::string Dotted(uint32_t address)
{
    in_addr a{address};
    return inet_ntoa(a);
}

TEST_F(ServerProceduresTest, HostAddressesInResolverOrder)
{
    // Names under .invalid never resolve, and the last row must still be the literal address, so a
    // failed name does not stop those after it.
    const CDataTable result =
        RunAs(kNobody, "GetHostIPInfo", TextTable({"Host", "localhost", "no-such-host.invalid", "127.0.0.1"}));
    ASSERT_EQ(result.GetColumnName(0), "IPAddress");
    ASSERT_EQ(result.GetColumnName(1), "IPString");
    ASSERT_GE(result.GetRowCount(), 2);
    for (int64_t row = 0; row < result.GetRowCount(); ++row)
        EXPECT_EQ(result.GetStringAt(row, 1), Dotted(uint32_t(result.GetInt64At(row, 0)))) << row;
    EXPECT_EQ(result.GetStringAt(0, 1), "127.0.0.1") << "localhost comes first";
    EXPECT_EQ(result.GetInt64At(result.GetRowCount() - 1, 0), 0x0100007F) << "the first octet is the lowest byte";

    // An empty name is this computer, as the resolver has it.
    const CDataTable own = RunAs(kNobody, "GetHostIPInfo", TextTable({"Host", ""}));
    // Zero-filled and one byte longer than the size passed on, so the name is terminated even if
    // it was cut.
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    const CDataTable named = RunAs(kNobody, "GetHostIPInfo", TextTable({"Host", name}));
    EXPECT_EQ(Dump(own), Dump(named));
    EXPECT_GT(own.GetRowCount(), 0);
}

TEST_F(ServerProceduresTest, ScriptsRunProceduresWithTheirOwnIdentity)
{
    InstallStoredProcedures(thread);
    // The script itself must evaluate to 0 even when the procedure refuses; the refusal is read
    // from the result table.
    const auto run = [this](const std::string& script, const std::string& user, int64_t rights) {
        CDataTable result;
        EXPECT_EQ(thread.EvalTclScript(script, rights, user, &result, 0), 0) << script;
        return Dump(result);
    };
    // The closing "set o" makes the output table the script's result, which is what run dumps.
    const std::string reset = "set i [DataTable::Create]; DataTable::AddRow $i {srv 7};"
                              " set o [DataTable::Create]; StoredProc ResetSession $i $o; set o";
    // The two masks differ in bit 0x40 alone: without it the call is denied, with it the procedure
    // runs and reports its own error.
    EXPECT_EQ(run(reset, "alice", 0x3), (Lines{"Result|Error", "Access Denied|"}));
    EXPECT_EQ(run(reset, "alice", 0x43), (Lines{"Result|Error", "Error|Terminal server not monitored"}));
    EXPECT_EQ(run("set o [DataTable::Create]; StoredProc execonterminal [DataTable::Create] $o", "alice", 0x3)[0],
              "result");
    // The checks above do not return on failure, so this is reached and the service does not stay
    // set for later tests.
    SetStoredProcService(nullptr);
}

// The local host by its name in any letter case or by one of its addresses, nothing else.
TEST_F(ServerProceduresTest, LocalHostByNameOrAddress)
{
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof name - 1), 0);
    CIPAddress local;
    local.Resolve(name);
    CStringArrayEx addresses;
    local.GetAddressTexts(addresses);
    if (addresses.empty()) GTEST_SKIP() << "this host's name does not resolve";
    CStoredProcedures procedures;
    EXPECT_TRUE(procedures.IsLocalHost(name));
    std::string upper = name;
    for (char& c : upper) c = char(std::toupper(static_cast<unsigned char>(c)));
    EXPECT_TRUE(procedures.IsLocalHost(upper));
    EXPECT_TRUE(procedures.IsLocalHost(addresses[0]));
    // A trailing space is enough to fail: the text is matched whole, without trimming.
    EXPECT_FALSE(procedures.IsLocalHost(addresses[0] + " "));
    EXPECT_FALSE(procedures.IsLocalHost(std::string(name) + ".invalid"));
    EXPECT_FALSE(procedures.IsLocalHost(""));
}

}  // namespace
