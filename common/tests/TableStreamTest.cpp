/*
 * Pins the binary stream format of CDataTable byte for byte and checks how reading treats good,
 * cut and damaged input. Two golden streams written as hex serve both as the expected output and
 * as the raw material that later tests shorten or patch. Reading reports 0 for success and -1 for
 * refusal. FromBuffer clears the table before it reads, while ReadFrom adds to what is there, so
 * the two leave different contents behind after a refusal.
 */
#include "DataTable.h"
#include "Serialize.h"
#include "TableFixtures.h"

#include <gtest/gtest.h>

#include <cstring>
#include <random>

namespace
{
std::string Hex(std::string_view hex)
{
    // Spaces are skipped only between bytes, so the two digits of a byte must stand together. "01
    // 00  01" gives three bytes, and a pair that does not start with a hex digit makes stoi throw.
    std::string bytes;
    for (size_t i = 0; i < hex.size();)
    {
        if (hex[i] == ' ')
        {
            ++i;
            continue;
        }
        bytes += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
        i += 2;
    }
    return bytes;
}

// The last five bytes are the end record; later tests replace it or insert other records in front
// of it.
const std::string kEmptyTable = Hex("01 00  01 01000000 00000000  01 02000000 00000000"
                                    "  04 05000000 FFFFFFFFFFFFFFFF  01 06000000 00000000  06 00000000");

// Id (64-bit, key) and Name (text) with the rows (1, "ab") and (2, "").
const std::string kIdNameTable = Hex(
    "01 00  01 01000000 02000000  01 02000000 02000000  02 03000000 03000000 496400"
    "  04 05000000 FFFFFFFFFFFFFFFF  01 06000000 00000000"
    "  05 04000000 03  02 01000000 03000000 496400  07 03000000 02000000"
    "  0100000000000000 0200000000000000"
    "  05 04000000 01  02 01000000 05000000 4E616D6500  07 03000000 02000000"
    "  03000000 616200  01000000 00"
    "  06 00000000");

} // namespace

TEST(TableStream, WritesTheGoldenStreams)
{
    EXPECT_EQ(Stream(CDataTable()), kEmptyTable);
    EXPECT_EQ(kEmptyTable.size(), 47u);
    EXPECT_EQ(Stream(IdNameTable()), kIdNameTable);
    EXPECT_EQ(kIdNameTable.size(), 143u);
}

TEST(TableStream, ReadsTheGoldenStreamBack)
{
    CDataTable table;
    ASSERT_EQ(table.FromBuffer(kIdNameTable), 0);
    EXPECT_EQ(table.GetRowCount(), 2);
    ASSERT_EQ(table.GetColumnCount(), 2);
    EXPECT_EQ(table.GetColumnTypeAt(0), CDataColumn::TypeInt64);
    EXPECT_EQ(table.GetKeyColumnName(0), "Id");
    EXPECT_FALSE(table.IsKeyColumnAt(0)); // the flag is not carried
    EXPECT_EQ(table.GetLastInsertRowId(), -1);
    EXPECT_EQ(table.GetChangeCount(), 0);
    EXPECT_EQ(table.JoinColumn("Id", ','), "1,2");
    EXPECT_EQ(table.JoinColumn("Name", ','), "ab,");
    // Rows made by reading count as unchanged, not as added.
    for (int64_t row = 0; row < 2; ++row) EXPECT_EQ(table.GetRowState(row), 0);
    EXPECT_EQ(Stream(table), kIdNameTable);

    CDataTable empty;
    // The count is set first to show that reading overwrites it with the stream's 0.
    empty.SetChangeCount(5);
    ASSERT_EQ(empty.FromBuffer(kEmptyTable), 0);
    EXPECT_EQ(empty.GetChangeCount(), 0);
}

TEST(TableStream, EveryKindAndCounterRoundTrips)
{
    CDataTable table = EveryKind();
    table.SetLastInsertRowId(INT64_MIN);
    table.SetChangeCount(-3);
    // The explicit length keeps the zero byte; without it the string would end there and the blob
    // would be empty.
    table.SetBlobAt(1, 4, CBlob(std::string("\0\xFF", 2)));
    table.SetDoubleAt(2, 3, -0.125);
    table.SetInt64At(2, 2, INT64_MAX);

    // The table passes through both carriers in turn, BSTR and then variant. Writing the last copy
    // must give the same bytes as the first BSTR, so neither step may lose anything.
    CBlob bstr;
    ASSERT_EQ(table.ToBSTR(bstr), 0);
    CDataTable read;
    ASSERT_EQ(read.FromBSTR(bstr), 0);
    std::vector<std::string> variant;
    ASSERT_EQ(read.ToVariant(variant), 0);
    ASSERT_EQ(variant.size(), 1u);
    CDataTable again;
    ASSERT_EQ(again.FromVariant(variant), 0);

    EXPECT_EQ(again.GetLastInsertRowId(), INT64_MIN);
    EXPECT_EQ(again.GetChangeCount(), -3);
    for (int64_t column = 0; column < 5; ++column)
    {
        EXPECT_EQ(again.GetColumnName(column), table.GetColumnName(column));
        EXPECT_EQ(again.GetColumnTypeAt(column), table.GetColumnTypeAt(column));
        for (int64_t row = 0; row < 3; ++row)
            EXPECT_EQ(again.GetStringAt(row, column), table.GetStringAt(row, column)) << row << "," << column;
    }
    EXPECT_EQ(Stream(again), std::string(bstr.GetBytes()));
}

TEST(TableStream, CarriersHandleMissingInput)
{
    CDataTable table = IdNameTable();
    // An empty BSTR counts as success and an empty variant as failure, yet both leave the two rows
    // in place.
    EXPECT_EQ(table.FromBSTR(CBlob()), 0);
    EXPECT_EQ(table.GetRowCount(), 2);
    EXPECT_EQ(table.FromVariant({}), -1);
    EXPECT_EQ(table.GetRowCount(), 2);

    // A newer format is refused; FromBuffer has cleared the table first.
    std::string newer = kIdNameTable;
    newer[0] = 2;
    EXPECT_EQ(table.FromBuffer(newer), -1);
    EXPECT_EQ(table.GetColumnCount(), 0);
}

TEST(TableStream, ReadingAddsToTheTable)
{
    CDataTable table;
    table.AddColumn("Extra", CDataColumn::TypeString);
    table.AddRows(2);
    table.AddKeyColumn("Extra");
    CSerialize stream(kIdNameTable);
    ASSERT_EQ(table.ReadFrom(stream), 0);
    // Extra is joined by Id and Name, and the stream's key column Id is added to the key Extra.
    // This works because both sides have two rows.
    EXPECT_EQ(table.GetColumnCount(), 3);
    EXPECT_EQ(table.GetKeyColumnCount(), 2);

    // Columns that cannot hold the stream's rows: refused, and the table stays as it was.
    CDataTable three;
    three.AddColumn("Extra", CDataColumn::TypeString);
    three.AddRows(3);
    CSerialize again(kIdNameTable);
    EXPECT_EQ(three.ReadFrom(again), -1);
    EXPECT_EQ(three.GetColumnCount(), 1);
    EXPECT_EQ(three.GetRowCount(), 3);
}

TEST(TableStream, RefusesEveryTruncation)
{
    // Tries each length from 0 up to one byte short of the whole stream. Even a cut inside the end
    // record must be refused, with no half-read columns left.
    for (const std::string& whole : {kEmptyTable, kIdNameTable, Stream(EveryKind())})
        for (size_t length = 0; length < whole.size(); ++length)
        {
            // A copy of exactly that length, so the sanitizer sees any read past it.
            std::vector<char> cut(whole.begin(), whole.begin() + length);
            CDataTable table;
            EXPECT_EQ(table.FromBuffer({cut.data(), cut.size()}), -1) << length << " of " << whole.size();
            EXPECT_EQ(table.GetColumnCount(), 0);
        }
}

TEST(TableStream, RefusesCorruptedStreams)
{
    // Offsets in kIdNameTable: row count value 7, key name length 25, Id column's name record 60
    // and row count 77, Name column's row count 122, its first text length 126, last 133.
    auto patched = [](size_t offset, uint32_t value) {
        std::string bytes = kIdNameTable;
        // Copies the value in the machine's byte order, which has to be little-endian to match the
        // stream. patched(7, 3) turns 02 00 00 00 into 03 00 00 00.
        std::memcpy(bytes.data() + offset, &value, 4);
        return bytes;
    };
    // Counts and lengths have to be checked against the bytes that are left. 0x10000000 eight-byte
    // values would be 2 GiB out of a 143-byte stream, and a last text length of 7 is one more than
    // the six bytes behind it.
    struct Case { const char* what; std::string bytes; } cases[] = {
        {"row count above the columns' length", patched(7, 3)},
        {"row count below the columns' length", patched(7, 1)},
        {"negative row count", patched(7, 0xFFFFFFFF)},
        {"key name longer than the stream", patched(25, 0x7FFFFFF0)},
        {"column count above the bytes", patched(77, 0x10000000)},
        {"column count one too high", patched(77, 3)},
        {"text count above the bytes", patched(122, 0xFFFFFFFF)},
        {"text length above the bytes", patched(126, 1000)},
        {"last text length past the end", patched(133, 7)},
        {"unknown record inside a column", [] { std::string b = kIdNameTable; b[61] = 9; return b; }()},
        {"no end record", kIdNameTable.substr(0, kIdNameTable.size() - 5) + Hex("01 09000000")},
        {"rows without any column", Hex("01 00  01 01000000 00430413  01 06000000 00000000  06 00000000")},
        {"rows whose only column has an unknown type",
         Hex("01 00  01 01000000 FFFFFF7F  05 04000000 04  06 00000000")},
    };
    for (const auto& c : cases)
    {
        CDataTable table;
        EXPECT_EQ(table.FromBuffer(c.bytes), -1) << c.what;
        EXPECT_EQ(table.GetRowCount(), 0) << c.what;
    }

    // Random damage never reads outside the bytes, and what is accepted is consistent.
    std::mt19937 random(11);
    const std::string whole = Stream(EveryKind());
    for (int round = 0; round < 3000; ++round)
    {
        std::vector<char> bytes(whole.begin(), whole.end());
        // Overwrites one to four bytes. A byte may be hit twice or get its old value, so some
        // rounds can leave a readable stream; those must still have columns as long as the table.
        for (int flips = 1 + round % 4; flips > 0; --flips) bytes[random() % bytes.size()] = static_cast<char>(random());
        CDataTable damaged;
        if (damaged.FromBuffer({bytes.data(), bytes.size()}) != 0) continue;
        for (int64_t column = 0; column < damaged.GetColumnCount(); ++column)
            ASSERT_EQ(damaged.GetColumnAt(column).GetRowCount(), damaged.GetRowCount());
    }

    // Unknown record ids between the table's records carry nothing and are skipped, and a column
    // of an unknown type is not created.
    std::string skipped = kEmptyTable.substr(0, kEmptyTable.size() - 5) + Hex("01 63000000  05 04000000 04") +
                          kEmptyTable.substr(kEmptyTable.size() - 5);
    // The same kinds of record are refused in the cases above, where the unknown id stands inside
    // a column or the unknown type leaves claimed rows without a column. Here the row count is 0,
    // so nothing is missing.
    CDataTable table;
    EXPECT_EQ(table.FromBuffer(skipped), 0);
    EXPECT_EQ(table.GetColumnCount(), 0);
}
