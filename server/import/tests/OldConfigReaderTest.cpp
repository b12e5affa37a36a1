// The old configuration file's header, integrity check, stream and version passes.
#include "ImportFixture.h"

#include <algorithm>

namespace {

// One column of an old table, top to bottom.
Lines Column(const CConvertOldDatabase& old, const std::string& table, const std::string& column)
{
    // A table without rows gives an empty list, which the checks on damaged files use.
    AssocArray rows;
    old.ReadOldTable(table, rows);
    Lines cells;
    for (int row = 0; row < rows.GetRowCount(); ++row) cells.push_back(rows.GetValue(column, row));
    return cells;
}

// The servers as "SERVERID:TERMSERVNAME:TERMSERVIP", then the terminal's CONNTYPE and
// USE_SERVER_GROUPS: what each of the three passes leaves a mark on.
std::string PassMarks(const CConvertOldDatabase& old)
{
    // Takes the first terminal's cells, so the table must have at least one row.
    std::string marks;
    AssocArray servers;
    old.ReadOldTable("TermServList", servers);
    for (int row = 0; row < servers.GetRowCount(); ++row)
        marks += servers.GetValue("SERVERID", row) + ":" + servers.GetValue("TERMSERVNAME", row) + ":" +
                 servers.GetValue("TERMSERVIP", row) + ",";
    return marks + " " + Column(old, "Terminals", "CONNTYPE")[0] + " " + Column(old, "Terminals", "USE_SERVER_GROUPS")[0];
}

using OldConfigReader = ImportFixture;

// Pass A runs for version 2 only, pass B for 2 and 3, pass C for 2 to 4; version 1 and those from
// 5 on stay as read. Version 1 has no digest, so its stream starts at offset 4 instead of 24.
TEST_F(OldConfigReader, TheVersionDecidesWhereTheStreamStartsAndWhichPassesRun)
{
    // T1 names ts1, which the server table lacks, for pass A to add. The server's empty address
    // and number are there for passes B and C to fill.
    const std::vector<OldTable> tables = {
        {"Terminals", {"Name", "TermID", "ICASERVER", "CONNTYPE", "USE_SERVER_GROUPS"}, {{"T1", "1", "ts1", "RDP", "YES"}}},
        {"TermServList", {"SERVERID", "TERMSERVNAME", "TERMSERVIP"}, {{"", "10.0.0.5", ""}}},
    };
    struct Case
    {
        int version;
        const char* marks;
    };
    // Pass A adds ts1, pass B sets ICA and the address, pass C numbers the servers (ts1 too,
    // so A ran first) and switches server groups off.
    const Case cases[] = {
        {1, ":10.0.0.5:, RDP YES"},
        {2, "0:10.0.0.5:10.0.0.5,1:ts1:ts1, ICA NO"},
        {3, "0:10.0.0.5:10.0.0.5, ICA NO"},
        {4, "0:10.0.0.5:, RDP NO"},
        {5, ":10.0.0.5:, RDP YES"},
        {13, ":10.0.0.5:, RDP YES"},
    };
    for (const Case& c : cases) {
        CConvertOldDatabase old;
        EXPECT_EQ(Load(old, OldConfigBytes(c.version, tables)), 0) << c.version;
        EXPECT_EQ(PassMarks(old), c.marks) << c.version;
    }
    EXPECT_TRUE(Events().empty());
}

TEST_F(OldConfigReader, DamagedFilesAreReportedAndKeepWhatWasRead)
{
    const OldTable terminals{"Terminals", {"Name", "TermID"}, {{"T1", "1"}, {"T2", "2"}, {"T3", "3"}}};
    // The last row is "T3" and "3", five bytes with their terminators. Cutting four leaves a lone
    // "T", so the row is incomplete and only T1 and T2 remain. The digest is then renewed, or the
    // integrity check would reject the file before its rows were read.
    std::string truncated = OldConfigBytes(13, {terminals});
    truncated.resize(truncated.size() - 4);
    FixOldDigest(truncated);
    const std::string corrupt = "Configuration file '" + Path() + "' is corrupt";
    struct Case
    {
        const char* what;
        std::string bytes;
        Lines events;
        Lines names;
    };
    // The byte strings are given with their length because they contain zeros. Nine bytes fail the
    // length test, which has its own message; a digest that is cut short gives -1 without an
    // event; a wrong digest stops the load before any table is read.
    const Case cases[] = {
        {"nine bytes", std::string("\x0d\0\0\0\0\0\0\0\0", 9), {"Corrupt configuration files " + Path()}, {}},
        // Ten bytes pass the length test; the stream then fails.
        {"ten bytes of version 1", std::string("\x01\0\0\0\x01\0\0\0\0\0", 10), {corrupt}, {}},
        {"ten bytes of version 13, a short digest", std::string("\x0d\0\0\0\0\0\0\0\0\0", 10), {}, {}},
        {"digest over the whole file", OldConfigBytes(5, {terminals}, OldDigest::OverWholeFile), {corrupt}, {}},
        {"stream cut inside the last row", truncated, {corrupt}, {"T1", "T2"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> events;
        // The writer refers to this round's local list, so each round installs a new one before it
        // loads.
        SetEventLogWriter([&](int type, const std::string& text) {
            EXPECT_EQ(type, EVENTLOG_ERROR_TYPE);
            events.push_back(text);
        });
        CConvertOldDatabase old;
        EXPECT_EQ(Load(old, c.bytes), -1) << c.what;
        EXPECT_EQ(events, c.events) << c.what;
        EXPECT_EQ(Column(old, "Terminals", "Name"), c.names) << c.what;
    }

    std::vector<std::string> events;
    SetEventLogWriter([&](int, const std::string& text) { events.push_back(text); });
    CConvertOldDatabase old;
    EXPECT_EQ(old.Load(dir.File("absent.cfg")), -1);
    EXPECT_EQ(events, Lines{"Unable to open configuration file '" + dir.File("absent.cfg") +
                            "': there is none, as expected in a new install folder (nothing to import)"});
}

// Cells are matched by column name: "Bogus" stands between Name and TermID, yet TermID still gets
// "1", and Bogus itself is dropped.
TEST_F(OldConfigReader, ColumnsTheFileLacksKeepTheirDefaultsAndUnknownTablesStandApart)
{
    CConvertOldDatabase old;
    ASSERT_EQ(Load(old, OldConfigBytes(13, {{"Terminals", {"Name", "Bogus", "TermID"}, {{"T1", "x", "1"}}},
                                           {"Later", {"A"}, {{"a1"}}}})),
              0);
    AssocArray terminals;
    old.ReadOldTable("Terminals", terminals);
    EXPECT_EQ(terminals.GetColumnCount(), 59);
    EXPECT_EQ(terminals.GetColumnNameAt(58), "ALLOWCLIENTSIZING");
    EXPECT_EQ(terminals.GetValue("SHOW_SELECTOR", 0), "YES");
    EXPECT_EQ(terminals.GetValue("VIDEO_MODE", 0), "1024x768 70Hz 256 Colors");
    EXPECT_EQ(terminals.GetValue("TermID", 0), "1");
    EXPECT_EQ(terminals.GetValue("Bogus", 0), "");

    CDB_List tables;
    // The answer is a flat list of name and row count in turn. The eight known tables come first,
    // even those the file does not hold, and "Later" follows them.
    old.Select("TABLES", {}, {}, {"names", "rows"}, tables);
    EXPECT_EQ(tables, (CDB_List{"Terminals", "1", "TermServList", "0", "BrevaneList", "0", "Used Modules", "0",
                                "Modules Values", "0", "ServerConfig", "0", "TermServGroupTable", "0",
                                "LoadBalanceConfigTable", "0", "Later", "1"}));
}

TEST_F(OldConfigReader, PassAAddsTheNamedServersAndTakesGroupUserNames)
{
    CConvertOldDatabase old;
    const std::vector<OldTable> tables = {{
        "Terminals",
        {"Name", "TermID", "GROUP", "ICASERVER", "PUBAPP", "BREVANE", "USERNAME"},
        {{"A", "1", "NONE", "s1", "NO", "b1", ""},
         {"B", "2", "G", "~s1;s2", "NO", "~b1", "~x"},
         {"C", "3", "NONE", "s3", "YES", "", ""},
         {"g", "4", "NONE", "", "NO", "", "group-user"},
         // Its group does not exist: it keeps its own name and the passes go on.
         {"D", "5", "Nowhere", "", "NO", "", "~own"}},
    }};
    // Version 2 runs all three passes, so the server numbers checked below come from pass C.
    ASSERT_EQ(Load(old, OldConfigBytes(2, tables)), 0);
    // "~s1;s2" is split and loses its mark, and s1 is added once although two terminals name it.
    // C's s3 is not added; its PUBAPP is "YES".
    EXPECT_EQ(Column(old, "TermServList", "TERMSERVNAME"), (Lines{"s1", "s2"}));
    EXPECT_EQ(Column(old, "TermServList", "DEVICESERVICES"), (Lines{"YES", "YES"}));
    EXPECT_EQ(Column(old, "TermServList", "SERVERID"), (Lines{"0", "1"}));
    EXPECT_EQ(Column(old, "BrevaneList", "BREVANEIP"), (Lines{"b1"}));
    // B's "~x" gives way to the user name of its group, found although the cell says "G" and the
    // group is called "g".
    EXPECT_EQ(Column(old, "Terminals", "USERNAME"), (Lines{"", "group-user", "", "group-user", "~own"}));
    EXPECT_NE(LogText().find("group Nowhere"), std::string::npos);
}

TEST_F(OldConfigReader, PassesBAndCCompareCellsAsTexts)
{
    CConvertOldDatabase old;
    const std::vector<OldTable> tables = {
        {"TermServList",
         {"TERMSERVNAME", "TERMSERVIP"},
         {{"10.0.0.5", ""}, {"word", ""}, {"0.1.2.3", ""}, {"10.0.0.6", "kept"}}},
        // A cell beginning with "!" is a text like any other, not "every other row".
        {"Terminals", {"Name", "TermID", "ICASERVER"}, {{"T2", "2", "y"}, {"T1", "!1", "~x"}}},
    };
    ASSERT_EQ(Load(old, OldConfigBytes(3, tables)), 0);
    EXPECT_EQ(Column(old, "TermServList", "TERMSERVIP"), (Lines{"10.0.0.5", "", "", "kept"}));
    EXPECT_EQ(Column(old, "TermServList", "SERVERID"), (Lines{"0", "1", "2", "3"}));
    // T1, whose server cell begins with "~", ends with "~NO", while T2 gets a plain "NO".
    EXPECT_EQ(Column(old, "Terminals", "USE_SERVER_GROUPS"), (Lines{"NO", "~NO"}));
}

}  // namespace
