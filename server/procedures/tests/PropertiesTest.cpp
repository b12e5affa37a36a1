#include "Int64Array.h"
#include "ProceduresFixture.h"
#include "StringArrayEx.h"

#include <atomic>
#include <thread>

namespace {

class PropertiesTest : public ProceduresFixture
{
protected:
    // G2 (10) at the top holds G1 (11), which holds T (12) and T2 (13); Top (14) sits below the
    // root. G2 imposes VideoMode and Keyboard and keeps Colour to itself; G1 imposes VideoMode,
    // Keyboard (typed integer) and Printer.
    void BuildTerminals()
    {
        Sql("INSERT INTO Tree (TerminalId, ParentId) VALUES (10, 0), (11, 10), (12, 11), (13, 11), (14, 0)");
        Sql("INSERT INTO Terminals (TerminalId, Attribute, Type, Value, UseGroupValue) VALUES"
            " (10, 'Name', 'string', 'G2', 0), (10, 'VideoMode', 'string', '1024x768', 1),"
            " (10, 'Keyboard', 'string', 'DE', 1), (10, 'Colour', 'string', 'Blue', 0),"
            " (11, 'Name', 'string', 'G1', 0), (11, 'VideoMode', 'string', '800x600', 1),"
            " (11, 'Keyboard', 'integer', 'US', 1), (11, 'Printer', 'string', 'P1', 1),"
            " (12, 'Name', 'string', 'T', 0), (12, 'VideoMode', 'string', '640x480', 0),"
            " (12, 'Printer', 'string', 'P0', 0), (12, 'Colour', 'string', '', 0),"
            " (13, 'Name', 'string', 'T2', 0), (13, 'Model', 'string', 'RK-40-100', 0),"
            " (14, 'Name', 'string', 'Top', 0), (14, 'VideoMode', 'string', '1280x1024', 0),"
            " (15, 'Model', 'string', 'nameless', 0)");
        RebuildTrees();
    }

    // "Type|Value|GroupValue|ValueFromGroup" of each row of the object's attribute, joined by ";".
    static std::string Cells(const CDataTable& result, int64_t id, const std::string& attribute,
                             const char* key = "TerminalId")
    {
        std::string cells;
        for (int64_t row = 0; row < result.GetRowCount(); ++row)
        {
            if (result.GetInt64(row, key) != id || result.GetString(row, "Attribute") != attribute) continue;
            if (!cells.empty()) cells += ";";
            cells += result.GetString(row, "Type") + "|" + result.GetString(row, "Value") + "|" +
                     result.GetString(row, "GroupValue") + "|" + result.GetString(row, "ValueFromGroup");
        }
        return cells;
    }

    CDataTable Props(const char* name, const Lines& input, const Account& caller = kReader)
    {
        return RunAs(caller, name, TextTable(input));
    }
};

TEST_F(PropertiesTest, OutermostImposingGroupWins)
{
    BuildTerminals();
    CStoredProcedures procedures;
    for (const bool listed : {true, false})
    {
        CInt64Array ids;
        for (const int64_t id : {10, 11, 12, 14}) ids.Add(id);
        CDataTable result;
        procedures.GetTerminalsProperties(thread, listed ? &ids : nullptr, nullptr, result);
        SCOPED_TRACE(listed ? "listed" : "all");
        EXPECT_EQ(Cells(result, 12, "VideoMode"), "string|640x480|1024x768|10");
        EXPECT_EQ(Cells(result, 11, "VideoMode"), "string|800x600|1024x768|10");
        EXPECT_EQ(Cells(result, 12, "Printer"), "string|P0|P1|11");
        // Appended by G1 with its type and value, then updated by G2: still one row.
        EXPECT_EQ(Cells(result, 12, "Keyboard"), "integer|US|DE|10");
        EXPECT_EQ(Cells(result, 12, "Colour"), "string|||0");
        EXPECT_EQ(Cells(result, 14, "VideoMode"), "string|1280x1024|1280x1024|0");
        EXPECT_EQ(Cells(result, 10, "VideoMode"), "string|1024x768|1024x768|0");
        EXPECT_EQ(result.GetColumnName(result.GetColumnCount() - 2), "GroupValue");
        EXPECT_EQ(result.GetColumnTypeAt(result.GetColumnCount() - 1), 3);
    }
}

TEST_F(PropertiesTest, ProcedureInputsChooseObjectsAndAttributes)
{
    BuildTerminals();
    // Id -1 resolves every object with a "Name" row; 15 has none and stays unresolved.
    CDataTable all = Props("TerminalProps", {"Id", "5", "-1"});
    // T2 lacks VideoMode: appended with G1's value, then G2's applies.
    EXPECT_EQ(Cells(all, 13, "VideoMode"), "string|800x600|1024x768|10");
    EXPECT_EQ(Cells(all, 15, "Model"), "string|nameless|nameless|0");
    EXPECT_EQ(all.GetRowCount(), 17 + 4);

    // Only Id 0, or no rows: every row, unresolved.
    for (const Lines& input : {Lines{"Id", "0"}, Lines{"Id"}, Lines{"Other", "7"}})
    {
        CDataTable rows = Props("TerminalProps", input);
        EXPECT_EQ(rows.GetRowCount(), 17) << input[0];
        EXPECT_EQ(Cells(rows, 12, "VideoMode"), "string|640x480|640x480|0");
    }

    // Named attributes only; the first name picks the objects resolved without ids.
    CDataTable named = Props("TerminalProps", {"Id|Property", "-1|VideoMode", "0|Keyboard"});
    EXPECT_EQ(Cells(named, 12, "Keyboard"), "integer|US|DE|10");
    EXPECT_EQ(Cells(named, 12, "Printer"), "");
    EXPECT_EQ(Cells(named, 11, "VideoMode"), "string|800x600|1024x768|10");
    EXPECT_EQ(Cells(named, 13, "Keyboard"), "");  // no VideoMode row: not resolved

    // A second column is needed before Property counts.
    EXPECT_EQ(Props("TerminalProps", {"Property", "VideoMode"}).GetRowCount(), 17);

    // Ten names drop the attribute condition.
    Lines ten{"Id|Property"};
    for (int i = 0; i < 10; ++i) ten.push_back("12|Name" + std::to_string(i));
    EXPECT_EQ(Cells(Props("TerminalProps", ten), 12, "Printer"), "string|P0|P1|11");
    ten.pop_back();
    EXPECT_EQ(Props("TerminalProps", ten).GetRowCount(), 0);

    // Without the read right the output stays.
    EXPECT_EQ(Dump(RunAs(kNobody, "TerminalProps", TextTable({"Id", "12"}), TextTable({"kept", "x"}))),
              (Lines{"kept", "x"}));
}

TEST_F(PropertiesTest, NineIdsSelectTheirWholeRange)
{
    BuildTerminals();
    Lines nine{"Id"};
    for (const int id : {1, 2, 3, 4, 5, 6, 7, 8, 100}) nine.push_back(std::to_string(id));
    const CDataTable result = Props("TerminalProps", nine);
    EXPECT_EQ(result.GetRowCount(), 17);
    EXPECT_EQ(Cells(result, 12, "VideoMode"), "string|640x480|640x480|0");

    Lines eight(nine.begin(), nine.end() - 1);
    EXPECT_EQ(Props("TerminalProps", eight).GetRowCount(), 0);
}

TEST_F(PropertiesTest, PivotHasOneRowPerObject)
{
    BuildTerminals();
    const CDataTable pivot = Props("TerminalProps2", {"Id", "12", "14"});
    EXPECT_EQ(Dump(pivot), (Lines{"TerminalId|Name|VideoMode|Printer|Colour|Keyboard", "12|T|1024x768|P1||DE",
                                  "14|Top|1280x1024|||"}));
    EXPECT_EQ(pivot.GetColumnTypeAt(0), 2);

    // An attribute spelled like the key or another column adds nothing and never replaces the key.
    Sql("INSERT INTO Terminals (TerminalId, Attribute, Value) VALUES (14, 'terminalid', '99'), (14, 'NAME', 'x')");
    EXPECT_EQ(Dump(Props("TerminalProps2", {"Id", "14"})), (Lines{"TerminalId|Name|VideoMode", "14|x|1280x1024"}));
}

TEST_F(PropertiesTest, UserSideResolvesTheUserTree)
{
    Sql("INSERT INTO UserTree (UserId, ParentId) VALUES (1, 0), (2, 1)");
    Sql("INSERT INTO Users (UserId, Attribute, Value, UseGroupValue) VALUES (1, 'Name', 'Staff', 0),"
        " (1, 'Shell', 'kiosk', 1), (2, 'Name', 'ann', 0), (2, 'Shell', 'desktop', 0)");
    RebuildTrees();
    const CDataTable users = Props("UserProps", {"Id", "2"});
    EXPECT_EQ(Cells(users, 2, "Shell", "UserId"), "|desktop|kiosk|1");
    EXPECT_EQ(users.FindColumnIndex("Type"), -1);
    EXPECT_EQ(Dump(Props("UserProps2", {"Id", "-1"})), (Lines{"UserId|Name|Shell", "1|Staff|kiosk", "2|ann|kiosk"}));
}

// Two thousand scattered ids reach past SQLite's expression depth as an OR chain.
TEST_F(PropertiesTest, ThousandsOfSparseIdsInherit)
{
    std::string tree = "INSERT INTO Tree (TerminalId, ParentId) VALUES (1, 0)";
    std::string rows = "INSERT INTO Terminals (TerminalId, Attribute, Value, UseGroupValue) VALUES (1, 'Lang', 'fi', 1)";
    Lines input{"Id"};
    for (int i = 1; i <= 2000; ++i)
    {
        const std::string id = std::to_string(i * 7 + 100);
        tree += ", (" + id + ", 1)";
        rows += ", (" + id + ", 'Name', 't" + id + "', 0)";
        input.push_back(id);
    }
    Sql(tree);
    Sql(rows);
    RebuildTrees();
    const CDataTable result = Props("TerminalProps", input);
    EXPECT_EQ(Cells(result, 107, "Lang"), "|fi|fi|1");
    EXPECT_EQ(Cells(result, 14100, "Lang"), "|fi|fi|1");
    EXPECT_EQ(result.GetRowCount(), 4000);
}

// The tree path functions read the same trees on the database thread while a resolution waits on it.
TEST_F(PropertiesTest, ResolutionBesideTreePathQueriesFinishes)
{
    Sql("INSERT INTO UserTree (UserId, ParentId) VALUES (1, 0), (2, 1)");
    Sql("INSERT INTO Users (UserId, Attribute, Value, UseGroupValue) VALUES (1, 'Name', 'Staff', 1), (2, 'Name', 'ann', 0)");
    RebuildTrees();
    std::atomic<bool> done{false};
    std::thread paths([&] {
        while (!done)
        {
            const CDataTable names = Rows("select getsentrelname(UserId) as Path from UserTree");
            EXPECT_EQ(names.GetRowCount(), 2);
        }
    });
    CStoredProcedures procedures;
    for (int i = 0; i < 50; ++i)
    {
        CDataTable result;
        procedures.GetUserProperties(thread, 2, nullptr, result);
        EXPECT_EQ(Cells(result, 2, "Name", "UserId"), "|ann|Staff|1");
        RebuildTrees();
    }
    done = true;
    paths.join();
}

}  // namespace
