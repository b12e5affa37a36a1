#include "ProceduresFixture.h"
#include "testing/BuildPath.h"

#include <filesystem>
#include <fstream>

namespace {

// The expected results, extracted from the catalogue tables once, when the tests were written.
Lines Fixture(const std::string& procedure)
{
    std::ifstream file(std::filesystem::path(PROCEDURES_FIXTURES) / (procedure + ".txt"));
    Lines lines;
    for (std::string line; std::getline(file, line);) lines.push_back(line);
    return lines;
}

const char* KindName(int type) { return type == 1 ? "text" : type == 3 ? "integer" : "other"; }

// Column names with their kinds, then each row's cells and its change state.
Lines DumpWithKinds(const CDataTable& table)
{
    Lines lines;
    std::string header;
    for (int64_t c = 0; c < table.GetColumnCount(); ++c)
        header += table.GetColumnName(c) + " " + KindName(table.GetColumnTypeAt(c)) + "|";
    lines.push_back(header + "state");
    for (int64_t r = 0; r < table.GetRowCount(); ++r)
    {
        std::string row;
        for (int64_t c = 0; c < table.GetColumnCount(); ++c) row += table.GetStringAt(r, c) + "|";
        lines.push_back(row + std::to_string(table.GetRowState(r)));
    }
    return lines;
}

class DefaultsTest : public ProceduresFixture
{
};

TEST_F(DefaultsTest, EveryCatalogueEqualsItsFixture)
{
    for (const char* procedure : {"TerminalDefaults", "ExtendedTerminalDefaults", "UserDefaults", "CameraDefaults",
                                  "OverlayDefaults", "VMHostDefaults", "VMServerDefaults"})
    {
        const Lines expected = Fixture(procedure);
        ASSERT_GT(expected.size(), 7u) << procedure;
        // Whatever the output held before is gone; the input is not read.
        const CDataTable result = RunAs(kReader, procedure, TextTable({"Model", "x"}), TextTable({"old|cols", "1|2"}));
        EXPECT_EQ(DumpWithKinds(result), expected) << procedure;
        CStringArrayEx keys;
        result.GetKeyColumns(keys);
        EXPECT_EQ(std::vector<std::string>(keys), std::vector<std::string>{"id"}) << procedure;
    }
    const Lines terminal = Fixture("TerminalDefaults");
    const Lines extended = Fixture("ExtendedTerminalDefaults");
    ASSERT_EQ(terminal.size(), 80u);
    EXPECT_EQ(Lines(extended.begin(), extended.begin() + 80), terminal);
}

TEST_F(DefaultsTest, UnreadableTableGivesAnEmptyAnswer)
{
    Sql("DROP TABLE Cameras");
    Sql("DROP TABLE Users");
    for (const char* procedure : {"CameraDefaults", "UserDefaults"})
    {
        const CDataTable result = RunAs(kReader, procedure, CDataTable(), TextTable({"old", "1"}));
        EXPECT_EQ(result.GetColumnCount(), 0) << procedure;
        EXPECT_EQ(result.GetRowCount(), 0) << procedure;
    }
    EXPECT_NE(LogText().find("Cannot read the columns of table Users"), std::string::npos);
}

}  // namespace
