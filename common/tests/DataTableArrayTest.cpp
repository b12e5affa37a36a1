/*
 * Streams groups of tables, either as one buffer with each table's own stream nested whole or as a
 * list with one stream per table. The array holds plain pointers, so whoever owns the tables must
 * keep them alive while it is used. FromBuffer fills tables that are already in the array, whereas
 * FromVariant creates new ones and returns their owners. Damaged data gives -1 and leaves the
 * tables untouched; an array with too few tables throws. The named array keeps a name at the same
 * index as each table pointer.
 */
#include "DataTable.h"
#include "DataTableArray.h"
#include "NameDataTableArray.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace {

// Builds two rows with the ids first and first + 1, both with the same name, and Id as the key
// column.
CDataTable Sample(int64_t first, const char* name)
{
    CDataTable table;
    table.AddColumn("Id", 3);
    table.AddColumn("Name", 1);
    table.AddKeyColumn("Id");
    for (int64_t i = 0; i < 2; ++i)
    {
        int64_t row = table.AddRows(1);
        table.SetInt64(row, "Id", first + i);
        table.SetString(row, "Name", name);
    }
    return table;
}

std::string Stream(const CDataTable& table)
{
    std::string bytes;
    table.ToBuffer(bytes);
    return bytes;
}

TEST(DataTableArray, RoundTripsItsTables)
{
    CDataTable a = Sample(1, "a");
    CDataTable b = Sample(10, "bb");
    CDataTableArray array;
    array.push_back(&a);
    array.push_back(&b);
    std::string bytes;
    ASSERT_EQ(array.ToBuffer(bytes), 0);
    // The stream opens with a two-byte head and a nine-byte record whose last four bytes, low byte
    // first, hold 2 for the two tables. Five bytes then precede each table, so the first nested
    // stream begins at 2 + 9 + 5 = 16.
    EXPECT_EQ(bytes.substr(0, 11), std::string("\x01\x00\x01\x64\x00\x00\x00\x02\x00\x00\x00", 11));
    EXPECT_EQ(bytes.substr(11, 5), std::string("\x05\x65\x00\x00\x00", 5));
    EXPECT_EQ(bytes.substr(16, Stream(a).size()), Stream(a)) << "each table's own stream, nested whole";
    EXPECT_EQ(bytes.size(), 2 + 9 + 2 * 5 + Stream(a).size() + Stream(b).size() + 5);

    CDataTable readA, readB;
    CDataTableArray target;
    target.push_back(&readA);
    target.push_back(&readB);
    ASSERT_EQ(target.FromBuffer(bytes), 0);
    EXPECT_EQ(Stream(readA), Stream(a));
    EXPECT_EQ(Stream(readB), Stream(b));
    EXPECT_EQ(readB.GetString(1, "Name"), "bb");

    CDataTable only;
    CDataTableArray tooSmall;
    tooSmall.push_back(&only);
    // A short target is the caller's mistake and not damaged data, hence an exception where a
    // broken stream returns -1.
    EXPECT_THROW(tooSmall.FromBuffer(bytes), std::invalid_argument);

    CDataTable empty;
    CDataTableArray single;
    single.push_back(&empty);
    single.ToBuffer(bytes);
    // The frame around one table takes 2 + 9 + 5 + 5 = 21 bytes, which leaves 47 for the stream of
    // a table without columns.
    EXPECT_EQ(bytes.size(), 68u);
}

TEST(DataTableArray, RefusesDamagedStreams)
{
    CDataTable a = Sample(1, "a");
    CDataTable b = Sample(3, "b");
    CDataTableArray array{&a, &b};
    std::string bytes;
    array.ToBuffer(bytes);

    // Every cut, and a newer version, is refused without reading past the data.
    for (size_t length = 0; length < bytes.size(); ++length)
    {
        CDataTable x, y;
        CDataTableArray target{&x, &y};
        std::string cut = bytes.substr(0, length);
        EXPECT_EQ(target.FromBuffer(cut), -1) << length;
    }
    std::string newer = bytes;
    newer[0] = 2;
    CDataTable x;
    // One table is too few for this stream, yet the result is -1 and no exception, so the version
    // is checked before the table count.
    CDataTableArray target{&x};
    EXPECT_EQ(target.FromBuffer(newer), -1);
    EXPECT_EQ(x.GetColumnCount(), 0);

    // A huge row count inside a nested table is refused before anything is allocated for it.
    std::string hostile = bytes;
    // The first nested stream starts at 16; after its two-byte head and five more bytes comes the
    // row count, low byte first. Changing its lowest and highest bytes turns 2 into 0x7F0000FF,
    // about 2.1 billion rows.
    hostile[16 + 2 + 5] = '\xff';
    hostile[16 + 2 + 8] = '\x7f';
    CDataTable y, z;
    CDataTableArray hostileTarget{&y, &z};
    EXPECT_EQ(hostileTarget.FromBuffer(hostile), -1);

    EXPECT_EQ(target.FromBSTR(CBlob()), 0);
}

TEST(DataTableArray, VariantFormHoldsOneStreamPerTable)
{
    CDataTable a = Sample(1, "a");
    CDataTable b = Sample(5, "b");
    CDataTableArray array{&a, &b};
    std::vector<std::string> variant;
    array.ToVariant(variant);
    ASSERT_EQ(variant.size(), 2u);
    EXPECT_EQ(variant[1], Stream(b));

    CDataTable kept;
    CDataTableArray target{&kept};
    // The array's earlier pointers are replaced, so kept is no longer in it. The returned owners
    // must outlive the use of target, which only points at their tables.
    auto tables = target.FromVariant(variant);
    ASSERT_EQ(tables.size(), 2u);
    ASSERT_EQ(target.size(), 2u);
    EXPECT_EQ(target[0], tables[0].get());
    EXPECT_EQ(target[1]->GetInt64(1, "Id"), 6);
    EXPECT_TRUE(target.FromVariant({}).empty());
    EXPECT_TRUE(target.empty());
}


TEST(DataTableArray, ADamagedStreamChangesNoTable)
{
    CDataTable a = Sample(1, "a");
    CDataTable b = Sample(10, "bb");
    CDataTableArray array{&a, &b};
    std::string bytes;
    ASSERT_EQ(array.ToBuffer(bytes), 0);

    // The first table is whole, the second cut short: neither table takes anything, so that a
    // retry does not add the first table's columns twice.
    CDataTable readA, readB;
    CDataTableArray target{&readA, &readB};
    // The last 12 bytes are the 5-byte end of the frame and 7 bytes of the second table, so the
    // first table alone could still be read completely.
    EXPECT_EQ(target.FromBuffer(std::string_view(bytes).substr(0, bytes.size() - 12)), -1);
    EXPECT_EQ(readA.GetColumnCount(), 0);
    EXPECT_EQ(readB.GetColumnCount(), 0);
    ASSERT_EQ(target.FromBuffer(bytes), 0);
    EXPECT_EQ(Stream(readA), Stream(a));
    EXPECT_EQ(Stream(readB), Stream(b));
}
TEST(NameDataTableArray, KeepsNamesBesideTables)
{
    CDataTable a, b, c;
    CNameDataTableArray named;
    EXPECT_EQ(named.Add("Terminals", &a), 0);
    EXPECT_EQ(named.Add("Users", &b), 1);
    EXPECT_EQ(named.GetTable("Users"), &b);
    EXPECT_EQ(named.GetTable("users"), nullptr);
    EXPECT_EQ(named.FindName("Missing"), -1);

    // Inserting at 4 into two entries fills positions 2 and 3 with null tables and empty names, so
    // that both lists stay equally long.
    named.InsertAt(4, "Late", &c);
    ASSERT_EQ(named.size(), 5u);
    EXPECT_EQ(named[2], nullptr);
    EXPECT_EQ(named.GetNames()[3], "");
    EXPECT_EQ(named.FindName("Late"), 4);

    std::string bytes;
    named.ToBuffer(bytes);
    CDataTable x, y, z;
    CDataTableArray three{&x, &y, &z};
    // Three targets suffice for five entries, since the count in the stream covers just the real
    // tables; a count of five would throw here.
    EXPECT_EQ(three.FromBuffer(bytes), 0) << "null entries are not written";

    // Takes out "Users" and the two fillers. Two entries remain, so the later RemoveAt(1, 2)
    // reaches past the end.
    named.RemoveAt(1, 3);
    EXPECT_EQ(named.GetTable("Late"), &c);
    EXPECT_EQ(named.GetNames().size(), 2u);
    EXPECT_THROW(named.RemoveAt(1, 2), std::invalid_argument);
    EXPECT_THROW(named.InsertAt(-1, "x", &a), std::invalid_argument);
    named.RemoveAll();
    EXPECT_TRUE(named.empty());
    EXPECT_TRUE(named.GetNames().empty());
}

}  // namespace
