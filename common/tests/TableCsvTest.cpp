/*
 * Checks how a table is written as CSV text or a file and read back. Writing uses the column
 * types, quoting text but not numbers, while reading makes every column text, so the round trip
 * compares cells as strings. The text form ends in a NUL that the saved file does not have.
 */
#include "DataTable.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <unistd.h>

namespace {

CDataTable IdAndName()
{
    CDataTable table;
    table.AddColumn("Id", 3);
    table.AddColumn("Name", 1);
    return table;
}

TEST(TableCsv, WritesRowsAndText)
{
    CDataTable table = IdAndName();
    EXPECT_EQ(table.ToCsv(), std::string("Id,Name\n") + '\0') << "a table without rows";
    table.AddRows(2);
    table.SetInt64(0, "Id", 7);
    table.SetString(0, "Name", "ab");
    table.SetString(1, "Name", "line\nfeed");
    // Occurrences of the line end inside a cell are removed so that the row stays on one line.
    // With "\r\n" as line end the single "\n" in the cell does not match and stays.
    EXPECT_EQ(table.FormatRow(0, "\n", ","), "7,\"ab\"\n");
    EXPECT_EQ(table.FormatRow(1, "\n", ","), "0,\"linefeed\"\n");
    EXPECT_EQ(table.FormatRow(1, "\r\n", ";"), "0;\"line\nfeed\"\r\n") << "a longer line end removes nothing";
    EXPECT_EQ(table.ToText("|", ";"), std::string("Id;Name|7;\"ab\"|0;\"line\nfeed\"|") + '\0');
}

TEST(TableCsv, ReadsHeaderAndLines)
{
    // The last cell is column 0 of the last row. A final line end adds no row after data, yet a
    // header alone still gives one empty row. Items beyond the header's columns are dropped, and
    // text without a line end gives no columns, so there is no cell to compare.
    struct Case
    {
        const char* text;
        int64_t columns;
        int64_t rows;
        const char* lastCell;
    } cases[] = {
        {"a,b\n1,2\n3,4\n", 2, 2, "3"},
        {"a,b\n1,2\n3", 2, 2, "3"},
        {"a, b\n", 2, 1, ""},
        {"a,b\n1,2,3,4\n5", 2, 2, "5"},
        {"no line end", 0, 1, nullptr},
    };
    for (const auto& c : cases)
    {
        CDataTable table;
        EXPECT_EQ(table.FromCsv(c.text), 0);
        EXPECT_EQ(table.GetColumnCount(), c.columns) << c.text;
        ASSERT_EQ(table.GetRowCount(), c.rows) << c.text;
        for (int64_t col = 0; col < table.GetColumnCount(); ++col) EXPECT_EQ(table.GetColumnTypeAt(col), 1);
        if (c.lastCell)
        {
            EXPECT_EQ(table.GetStringAt(c.rows - 1, 0), c.lastCell) << c.text;
        }
    }
    CDataTable table;
    table.FromCsv("a,b\n1,2\n");
    EXPECT_EQ(table.GetColumnName(1), "b");
}

TEST(TableCsv, QuotesAndSeparatorsInCellsSurviveARoundTrip)
{
    // These cells mix quotes, separators and outer spaces, where a reader that ends a cell at the
    // first quote or trims inside quotes would lose text.
    const char* cells[] = {"a\"b", "x,\"y\"", "'q'", "\"", "", " pad ", "end\"", "\"\",\""};
    CDataTable table = IdAndName();
    for (const char* cell : cells)
    {
        int64_t row = table.AddRows(1);
        table.SetInt64(row, "Id", row);
        table.SetString(row, "Name", cell);
    }
    std::string csv = table.ToCsv();
    csv.pop_back();  // the NUL
    CDataTable back;
    back.FromCsv(csv);
    ASSERT_EQ(back.GetRowCount(), table.GetRowCount());
    for (int64_t row = 0; row < table.GetRowCount(); ++row)
    {
        EXPECT_EQ(back.GetString(row, "Name"), table.GetString(row, "Name")) << row;
        // Id was written from a number column but comes back as text, hence the comparison with
        // to_string.
        EXPECT_EQ(back.GetString(row, "Id"), std::to_string(row));
    }

    CDataTable old = IdAndName();
    old.AddRows(1);
    old.SetRowFromCsv("5,\"say \"hi\" now\"", 0);
    EXPECT_EQ(old.GetString(0, "Name"), "say \"hi\" now") << "quotes written undoubled by older files";
    old.SetRowFromCsv(" 6 ", 0);
    EXPECT_EQ(old.GetInt64(0, "Id"), 6);
    EXPECT_EQ(old.GetString(0, "Name"), "say \"hi\" now") << "missing items leave their cells";
}

TEST(TableCsv, SavesAFile)
{
    CDataTable table = IdAndName();
    table.AddRows(1);
    table.SetString(0, "Name", "n");
    // The process id keeps test runs going on at the same time from writing to one file.
    auto path = std::filesystem::temp_directory_path() / ("table-csv-" + std::to_string(::getpid()) + ".csv");
    {
        // The old contents are longer than the 14 bytes saved, so a save that does not truncate
        // would leave a tail. The block closes this stream before the save.
        std::ofstream old(path);
        old << "older and longer contents\n";
    }
    table.SaveCsvFile(path.string());
    std::stringstream contents;
    contents << std::ifstream(path).rdbuf();
    EXPECT_EQ(contents.str(), "Id,Name\n0,\"n\"\n");
    std::filesystem::remove(path);
    // The file is gone by now, so the folder in this path does not exist. The save must return
    // without throwing, as an exception would fail the test.
    table.SaveCsvFile((path / "missing" / "x.csv").string());
}

}  // namespace
