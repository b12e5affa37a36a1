/*
 * Checks typed columns through the common CDataColumn interface: each kind stores its own
 * representation and converts to and from the type the caller asks for. Cell states run beside the
 * values: 0 is unchanged, 1 modified and 2 added, and both change marking and the keeping of
 * removed values depend on them. Searches and sorts deliver lists of row numbers and leave the
 * cells where they are. Most tests start from Loaded, so that a state seen later comes from the
 * call under test.
 */
#include "DataColumn.h"
#include "Serialize.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace
{
// A column of the kind with the given cells, all in state 0 (as the query fetch leaves them).
std::unique_ptr<CDataColumn> Loaded(int type, std::initializer_list<const char*> cells)
{
    // SetString converts the text to the column's kind but may raise the cell's state, so the
    // state is cleared after each write. The increment sits in the second call so that both calls
    // address the same row.
    auto column = CDataColumn::Create(type, "C");
    column->AddEmptyRows(static_cast<int64_t>(cells.size()));
    int64_t row = 0;
    for (const char* text : cells)
    {
        column->SetString(text, row);
        column->ClearCellState(row++);
    }
    return column;
}

std::string Rows(const CTableRowArray& rows) { return rows.ToString(); }
} // namespace

TEST(DataColumn, ConvertsBetweenItsTypeAndTheCallers)
{
    // The cell holds the 32 bits 0xFFFFFFFF. Text and GetInt read them as signed, giving -1, while
    // the wider GetInt64 and GetDouble zero-extend them to 4294967295.
    auto uint = Loaded(CDataColumn::TypeUInt, {"-1"});
    EXPECT_EQ(uint->GetString(0), "-1");
    EXPECT_EQ(uint->GetInt64(0), 4294967295);
    EXPECT_EQ(uint->GetDouble(0), 4294967295.0);
    EXPECT_EQ(uint->GetInt(0), -1);

    // Text is read as a number from its start up to the first character that doesn't fit: "12abc"
    // gives 12, "abc" gives 0, and " -3.5e1x" skips the blank, takes the exponent and gives -35.
    auto text = Loaded(CDataColumn::TypeString, {"12abc", "abc", " -3.5e1x"});
    EXPECT_EQ(text->GetInt(0), 12);
    EXPECT_EQ(text->GetInt(1), 0);
    EXPECT_EQ(text->GetDouble(2), -35.0);
    text->SetInt64(INT64_MIN, 1);
    EXPECT_EQ(text->GetString(1), "-9223372036854775808");
    text->SetDouble(0.5, 1);
    EXPECT_EQ(text->GetString(1), "0.5");

    // The value is -(2^32 + 1), so its lower half is 0xFFFFFFFF.
    auto int64 = Loaded(CDataColumn::TypeInt64, {"-4294967297"});
    EXPECT_EQ(int64->GetInt(0), -1); // low 32 bits
    EXPECT_EQ(int64->GetString(0), "-4294967297");

    // Conversion to an integer cuts towards zero, so -2.75 becomes -2 and not -3. GetString writes
    // the short form, whereas Join writes six decimals; the two texts are not interchangeable.
    auto real = Loaded(CDataColumn::TypeDouble, {"-2.75"});
    EXPECT_EQ(real->GetInt(0), -2);
    EXPECT_EQ(real->GetString(0), "-2.75");
    EXPECT_EQ(real->Join(','), "-2.750000");
    real->SetDouble(1e300, 0);
    EXPECT_EQ(real->GetInt64(0), INT64_MAX); // beyond the range: saturated, not undefined
    real->SetDouble(NAN, 0);
    EXPECT_EQ(real->GetInt(0), 0);

    auto blob = CDataColumn::Create(CDataColumn::TypeBlob);
    blob->AddRows(2);
    // The explicit length is required because the first byte is zero and would end a C string at
    // once.
    blob->SetBlob(CBlob("\x00\xFF", 2), 0);
    EXPECT_EQ(blob->GetString(0), "X'00ff'");
    EXPECT_EQ(blob->GetString(1), "X''");
    // Text goes into a blob as UTF-16, low byte first: "hi" becomes the four bytes 68 00 69 00.
    // The length 4 in the expected view keeps its embedded zeros.
    blob->SetString("hi", 1);
    EXPECT_EQ(blob->GetBlob(1).GetBytes(), std::string_view("h\0i\0", 4));
    EXPECT_EQ(blob->GetInt(1), 0);
    blob->SetInt(5, 1); // no number setters on blobs
    EXPECT_EQ(blob->GetBlob(1).GetLength(), 4u);
    EXPECT_EQ(blob->Join(','), "");
}

TEST(DataColumn, WritesMarkOnlyRealChanges)
{
    auto text = Loaded(CDataColumn::TypeString, {"ABC", "x"});
    text->SetString("ABC", 0);
    EXPECT_EQ(text->GetCellState(0), 0);
    // Searches ignore case, but the comparison that decides whether a write is a change does not,
    // so "ABC" to "abc" counts as modified.
    text->SetString("abc", 0);
    EXPECT_EQ(text->GetCellState(0), 1);

    auto int64 = Loaded(CDataColumn::TypeInt64, {"5"});
    int64->SetInt(5, 0);
    EXPECT_EQ(int64->GetCellState(0), 0);

    auto real = Loaded(CDataColumn::TypeDouble, {"0"});
    // Doubles are compared by value. -0.0 equals 0.0, so nothing is marked, but NaN is unequal
    // even to itself, so writing NaN over NaN marks the cell again. The state is cleared between
    // the two writes to show that the second one raised it.
    real->SetDouble(-0.0, 0);
    EXPECT_EQ(real->GetCellState(0), 0);
    real->SetDouble(NAN, 0);
    real->ClearCellState(0);
    real->SetDouble(NAN, 0);
    EXPECT_EQ(real->GetCellState(0), 1);

    auto blob = CDataColumn::Create(CDataColumn::TypeBlob);
    blob->AddEmptyRows(1);
    blob->SetBlob(CBlob(), 0); // blobs are stored without comparing
    EXPECT_EQ(blob->GetCellState(0), 1);

    // An added cell stays added when it is later modified; loads never mark.
    int64->SetDefaultInt64(7);
    // The column's AddRows returns the new row count, here 1 + 3 = 4, unlike the table's AddRows,
    // which returns the first new row. Zero and negative counts add nothing and return the current
    // count.
    EXPECT_EQ(int64->AddRows(3), 4);
    EXPECT_EQ(int64->GetInt64(3), 7);
    int64->SetInt64(8, 3);
    EXPECT_EQ(int64->GetCellState(3), 2);
    int64->LoadInt64(9, 0);
    EXPECT_EQ(int64->GetCellState(0), 0);
    EXPECT_EQ(int64->AddRows(0), 4);
    EXPECT_EQ(int64->AddRows(-1), 4);
    int64->AcceptChanges();
    EXPECT_EQ(int64->GetCellState(3), 0);
}

TEST(DataColumn, EveryKindChecksRowNumbers)
{
    // The numbers select the string, UInt, 64-bit, double and blob kinds. With two rows, row 2 is
    // the first invalid one, and RemoveRows(1, 2) fails because the range would end at row 3.
    for (int type : {1, 2, 3, 6, 7})
    {
        auto column = CDataColumn::Create(type);
        column->AddRows(2);
        EXPECT_THROW(column->GetString(2), std::invalid_argument) << type;
        EXPECT_THROW(column->GetInt64(-1), std::invalid_argument) << type;
        EXPECT_THROW(column->GetBlob(2), std::invalid_argument) << type;
        EXPECT_THROW(column->SetDouble(1, 2), std::invalid_argument) << type;
        EXPECT_THROW(column->LoadString("x", 5), std::invalid_argument) << type;
        EXPECT_THROW(column->RemoveRows(1, 2), std::invalid_argument) << type;
        EXPECT_THROW(column->GetCellState(2), std::invalid_argument) << type;
        CTableRowArray rows, out;
        // Candidate rows are checked too: row 9 doesn't exist, so the search throws and doesn't
        // skip it.
        rows.Add(9);
        if (type != CDataColumn::TypeBlob) // blob columns find nothing by number
        {
            EXPECT_THROW(column->FindRowsInInt(0, rows, out, -1), std::invalid_argument) << type;
        }
    }
}

TEST(DataColumn, KeyColumnKeepsRemovedValuesOfRowsThatExisted)
{
    auto column = Loaded(CDataColumn::TypeInt64, {"10", "11", "12", "13"});
    // The flag must be set before the removal, since values are collected while rows are being
    // removed.
    column->SetKeepRemoved(true);
    // The states become 0, 2, 1, 0. Row 1 was added and never saved, so its value 11 is dropped on
    // removal, while 10 and 12 belong to saved rows and are kept for a later delete.
    column->RaiseCellState(1, CDataColumn::StateAdded);
    column->RaiseCellState(2, CDataColumn::StateModified);
    column->RemoveRows(0, 3);
    auto removed = std::get<const CInt64Array*>(column->GetRemovedValues());
    EXPECT_EQ(removed->GetSize(), 2);
    EXPECT_EQ((*removed)[0], 10);
    EXPECT_EQ((*removed)[1], 12);
    EXPECT_EQ(column->GetInt64(0), 13);

    // UInt values are kept zero-extended in a row list; a column without the flag keeps nothing.
    auto uint = Loaded(CDataColumn::TypeUInt, {"-1"});
    uint->SetKeepRemoved(true);
    uint->RemoveRows(0, 1);
    EXPECT_EQ((*std::get<const CTableRowArray*>(uint->GetRemovedValues()))[0], 0xFFFFFFFFu);
    auto plain = Loaded(CDataColumn::TypeString, {"a"});
    plain->RemoveRows(0, 1);
    EXPECT_TRUE(std::holds_alternative<std::nullptr_t>(plain->GetRemovedValues()));

    // Removed blobs share their bytes.
    auto blob = CDataColumn::Create(CDataColumn::TypeBlob);
    blob->AddEmptyRows(1);
    CBlob value("abc");
    blob->LoadBlob(value, 0);
    blob->SetKeepRemoved(true);
    blob->RemoveRows(0, 1);
    // Equal data pointers, and not just equal bytes, show that keeping a removed blob makes no
    // copy of its content.
    EXPECT_EQ((*std::get<const CBlobArray*>(blob->GetRemovedValues()))[0].GetBytes().data(), value.GetBytes().data());
}

TEST(DataColumn, SearchesByKindAndLimit)
{
    auto text = Loaded(CDataColumn::TypeString, {"abc", "ABC", "x", "5"});
    CTableRowArray out;
    // Text matching ignores case, so both spellings are found. The output list is replaced by each
    // search, which lets the following checks reuse it.
    text->FindRowsString("abc", out, 0);
    EXPECT_EQ(Rows(out), "0;1");
    // On a text column the number is matched as text, so 5 finds the cell "5" in row 3.
    text->FindRowsInt(5, out, 0);
    EXPECT_EQ(Rows(out), "3");

    auto int64 = Loaded(CDataColumn::TypeInt64, {"5", "1", "5", "5"});
    int64->FindRowsInt(5, out, 0);
    EXPECT_EQ(Rows(out), "0;2;3");
    // A positive limit stops the search after that many matches, so row 3 is left out. For a
    // search of the whole column, both 0 and -1 mean no limit.
    int64->FindRowsInt(5, out, 2);
    EXPECT_EQ(Rows(out), "0;2");
    int64->FindRowsString(" 5xyz", out, -1);
    EXPECT_EQ(Rows(out), "0;2;3");
    CTableRowArray rows;
    // Matches come back in the order of the candidates, not in row order: 3;1;0;2 without the
    // non-matching row 1 gives 3;0;2.
    rows.FromString("3;1;0;2");
    int64->FindRowsInInt(5, rows, out, 0); // max 0: the first match only
    EXPECT_EQ(Rows(out), "3");
    int64->FindRowsInInt(5, rows, out, -1);
    EXPECT_EQ(Rows(out), "3;0;2");
    int64->FindRowsInInt64(5, rows, rows, 2); // the candidates may be the output list
    EXPECT_EQ(Rows(rows), "3;0");

    auto real = Loaded(CDataColumn::TypeDouble, {"1.5", "nan"});
    // Row 1 holds NaN but isn't found, because the search compares by value and NaN equals
    // nothing.
    real->FindRowsDouble(NAN, out, 0);
    EXPECT_EQ(Rows(out), "");
    real->FindRowsString("1.5", out, 0);
    EXPECT_EQ(Rows(out), "0");

    auto blob = CDataColumn::Create(CDataColumn::TypeBlob);
    blob->AddRows(3);
    blob->SetString("key", 0);
    blob->SetBlob(CBlob(std::string("key\0\0\0junk", 10)), 1); // odd-sized: UTF-8 bytes, not UTF-16
    blob->SetBlob(CBlob(std::string("k\0e\0y\0\0\0zz", 10)), 2);
    // The search text is compared as 16-bit characters. Row 0 holds "key" in that form; row 2 does
    // too, and the bytes behind its 16-bit zero don't prevent the match. Row 1 has one byte per
    // letter, so its first two letters merge into one different character.
    blob->FindRowsBlob(CBlob::FromText("key"), out, 0);
    EXPECT_EQ(Rows(out), "0;2");
    blob->FindRowsInt(0, out, 0); // only its own searches find anything
    EXPECT_EQ(Rows(out), "");
}

TEST(DataColumn, SortsRowListsByValue)
{
    auto uint = Loaded(CDataColumn::TypeUInt, {"-1", "0", "-2147483648", "7"}); // 4294967295, 0, 2^31, 7
    CTableRowArray rows;
    rows.FromString("0;1;2;3");
    // Only the row numbers in the list move, not the cells. A second argument of 1 sorts ascending
    // and 0 descending, and UInt cells are ordered as unsigned values, so "-1" comes last when
    // ascending.
    uint->SortRows(rows, 1);
    EXPECT_EQ(Rows(rows), "1;3;2;0");
    uint->SortRows(rows, 0);
    EXPECT_EQ(Rows(rows), "0;2;3;1");

    // The two extremes rule out comparing by subtraction, since their difference overflows 64
    // bits.
    auto int64 = Loaded(CDataColumn::TypeInt64, {"9223372036854775807", "-9223372036854775808", "0"});
    rows.RemoveAll();
    rows.FromString("0;1;2");
    int64->SortRows(rows, 1);
    EXPECT_EQ(Rows(rows), "1;2;0");

    auto text = Loaded(CDataColumn::TypeString, {"b", "B", "a"});
    text->SortRows(rows, 1);
    EXPECT_EQ(Rows(rows), "1;2;0"); // case-sensitive: "B" < "a" < "b"
    // The callback gets the column and two row numbers, and its sign decides the order. Comparing
    // b with a, and not a with b, turns the ascending order into a descending one.
    text->SortRowsBy(rows, [](const CDataColumn& c, uint64_t a, uint64_t b) {
        return c.GetString(int64_t(b)).compare(c.GetString(int64_t(a)));
    });
    EXPECT_EQ(Rows(rows), "0;2;1");

    auto blob = CDataColumn::Create(CDataColumn::TypeBlob);
    blob->AddRows(3);
    rows.RemoveAll();
    rows.FromString("2;0;1");
    // Sorting by a blob column leaves the list in the order it came in.
    blob->SortRows(rows, 1);
    EXPECT_EQ(Rows(rows), "2;0;1");
}

TEST(DataColumn, CopyValuesCopiesSameKindWithinRange)
{
    auto source = Loaded(CDataColumn::TypeString, {"a", "b", "c"});
    auto target = Loaded(CDataColumn::TypeString, {"a", "x", "y"});
    auto other = Loaded(CDataColumn::TypeInt64, {"1", "2", "3"});
    // Three calls that must copy nothing: a source of another kind, a count of zero, and a range
    // from row 1 with 3 cells where only 2 remain. The last one isn't shortened to the cells that
    // would fit.
    target->CopyValues(*other, 0, 0, 3);
    target->CopyValues(*source, 0, 0, 0);
    target->CopyValues(*source, 1, 1, 3);
    EXPECT_EQ(target->Join(';'), "a;x;y");
    target->CopyValues(*source, 0, 0, 3);
    EXPECT_EQ(target->Join(';'), "a;b;c");
    // Copying marks cells like a normal write: "a" over "a" stays 0, while "b" over "x" becomes 1.
    EXPECT_EQ(target->GetCellState(0), 0);
    EXPECT_EQ(target->GetCellState(1), 1);

    // Overlapping copy within one column reads the cells before they are overwritten.
    target->CopyValues(*target, 0, 1, 2);
    EXPECT_EQ(target->Join(';'), "a;a;b");

    auto blobs = CDataColumn::Create(CDataColumn::TypeBlob);
    auto blobSource = CDataColumn::Create(CDataColumn::TypeBlob);
    blobs->AddEmptyRows(1);
    blobSource->AddEmptyRows(1);
    blobSource->LoadBlob(CBlob("", 0), 0);
    blobs->CopyValues(*blobSource, 0, 0, 1); // null and empty are the same
    EXPECT_EQ(blobs->GetCellState(0), 0);
}

TEST(DataColumn, StreamBodyRoundTripsWithoutStatesOrExtras)
{
    for (int type : {1, 2, 3, 6, 7})
    {
        auto column = CDataColumn::Create(type, "Col");
        // The default is set before AddRows so that the rows can take it. Row 1 then gets its own
        // value, so the stream has differing cells to carry where the kind accepts the number.
        column->SetDefaultInt(3);
        column->AddRows(2);
        column->SetString("42", 1);
        column->SetKeepRemoved(true);
        column->CreateIndex();
        CSerialize stream;
        column->WriteTo(stream);
        CSerialize reader(stream.Data());
        auto read = CDataColumn::Create(type);
        ASSERT_EQ(read->ReadFrom(reader), 0) << type;
        // The reader must end exactly at the end of the column's data, because a column body left
        // partly unread would shift whatever follows it in a larger stream.
        EXPECT_EQ(reader.Remaining(), 0u);
        EXPECT_EQ(read->GetName(), "Col");
        ASSERT_EQ(read->GetRowCount(), 2);
        for (int64_t row = 0; row < 2; ++row)
        {
            EXPECT_EQ(read->GetString(row), column->GetString(row)) << type;
            EXPECT_EQ(read->GetCellState(row), 0);
        }
        EXPECT_FALSE(read->HasIndex());
        EXPECT_FALSE(read->GetKeepRemoved());
        read->AddRows(1);
        EXPECT_EQ(read->GetInt(2), 0) << "the default is not carried";
    }
}
