/*
 * Pins down how the typed array classes grow, shrink, search, sort and convert to and from text.
 * Each test fills a small array, changes it step by step and compares the whole content through
 * Values(), so a step builds on the state the previous one left. Positions outside an array are
 * expected to throw std::invalid_argument, while a search without a hit gives -1. The blob test
 * also checks that an element shares its bytes with the blob it was added from.
 */
#include "BlobArray.h"
#include "DoubleArray.h"
#include "Int64Array.h"
#include "TableIdArray.h"
#include "TableRowArray.h"
#include "UIntArrayEx.h"
#include "WordArrayEx.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>
#include <vector>

template <class Array>
static auto Values(const Array& array)
{
    // The parentheses matter: with braces this would build a vector holding the two iterators
    // instead of the elements between them.
    return std::vector(array.begin(), array.end());
}

static CTableRowArray Rows(std::initializer_list<uint64_t> rows)
{
    CTableRowArray list;
    for (uint64_t row : rows) list.Add(row);
    return list;
}

TEST(TypedArray, GrowsShrinksInsertsAndRemoves)
{
    CDoubleArray doubles;
    doubles.SetSize(5);
    EXPECT_EQ(Values(doubles), std::vector<double>(5, 0.0));
    doubles.SetSize(0);
    EXPECT_EQ(doubles.GetData(), nullptr);

    CInt64Array ints;
    for (int64_t i = 0; i < 100; ++i) EXPECT_EQ(ints.Add(i), i);
    ints.SetSize(2);
    ints.SetSize(4); // slots dropped by the shrink come back as 0, not as the old values
    EXPECT_EQ(Values(ints), (std::vector<int64_t>{0, 1, 0, 0}));
    ints.InsertAt(1, 7, 2);
    EXPECT_EQ(Values(ints), (std::vector<int64_t>{0, 7, 7, 1, 0, 0}));
    // Position 8 lies two past the six elements, so slots 6 and 7 are filled with 0 before the 9
    // lands in slot 8.
    ints.InsertAt(8, 9); // past the end: grows to 9 first
    EXPECT_EQ(Values(ints), (std::vector<int64_t>{0, 7, 7, 1, 0, 0, 0, 0, 9}));
    ints.RemoveAt(1, 3);
    EXPECT_EQ(Values(ints), (std::vector<int64_t>{0, 0, 0, 0, 0, 9}));
    ints.SetAtGrow(7, 3);
    EXPECT_EQ(ints.GetSize(), 8);
    EXPECT_EQ(ints.GetUpperBound(), 7);
    // Appending returns the index of the first new element, which is the old size 8. The array is
    // its own source here, so the 3 in slot 7 is repeated in slot 15.
    EXPECT_EQ(ints.Append(ints), 8);
    EXPECT_EQ(ints.GetSize(), 16);
    ints.InsertAt(0, ints[15], 40); // the value comes from the array itself and must survive its growth
    EXPECT_EQ(ints[39], 3);
}

TEST(TypedArray, RefusesPositionsOutsideTheArray)
{
    CInt64Array ints;
    ints.Add(1);
    CUIntArrayEx uints;
    uints.Add(1);
    CBlobArray blobs;
    EXPECT_THROW(ints.GetAt(1), std::invalid_argument);
    EXPECT_THROW(ints.SetAt(-1, 0), std::invalid_argument);
    // Index 0 exists, but two elements from there would run past the single one.
    EXPECT_THROW(ints.RemoveAt(0, 2), std::invalid_argument);
    EXPECT_THROW(uints.GetAt(1), std::invalid_argument);
    EXPECT_THROW(blobs.GetAt(0), std::invalid_argument);
    EXPECT_THROW(ints.InsertAt(-1, 0), std::invalid_argument);
    EXPECT_THROW(ints.SetSize(-1), std::invalid_argument);
}

TEST(Int64Array, FindMinMaxSortAndRemoveValue)
{
    CInt64Array ints;
    // An empty array answers 0 for both extremes, so callers must check the size to tell that from
    // a stored 0.
    EXPECT_EQ(ints.GetMin(), 0);
    EXPECT_EQ(ints.GetMax(), 0);
    EXPECT_EQ(ints.Find(4), -1);
    // The two extremes catch a comparison done by subtraction, because INT64_MIN - 5 overflows.
    for (int64_t v : std::vector<int64_t>{5, INT64_MIN, INT64_MAX, 5, -2}) ints.Add(v);
    EXPECT_EQ(ints.Find(5), 0);
    EXPECT_EQ(ints.GetMin(), INT64_MIN);
    EXPECT_EQ(ints.GetMax(), INT64_MAX);
    ints.Sort(false);
    EXPECT_EQ(Values(ints), (std::vector<int64_t>{INT64_MAX, 5, 5, -2, INT64_MIN}));
    // One call takes out one match, so the second 5 stays. A value that does not occur changes
    // nothing.
    ints.RemoveValue(5);
    ints.RemoveValue(42);
    EXPECT_EQ(Values(ints), (std::vector<int64_t>{INT64_MAX, 5, -2, INT64_MIN}));
}

TEST(TypedArray, SortsCompareWholeValues)
{
    CUINT_PTRArray rows;
    for (uint64_t v : {3, 10, 7}) rows.Add(v);
    rows.Sort(false);
    EXPECT_EQ(Values(rows), (std::vector<uint64_t>{10, 7, 3}));
    rows.RemoveAll();
    // These values go wrong if their difference is cut to 32 bits: 0x100000000 has a low half of
    // 0, and 0x80000001 turns negative as an int.
    for (uint64_t v : {0x80000001ULL, 1ULL, 0x100000000ULL}) rows.Add(v);
    rows.Sort(true);
    EXPECT_EQ(Values(rows), (std::vector<uint64_t>{1, 0x80000001ULL, 0x100000000ULL}));

    CUIntArrayEx uints;
    for (uint32_t v : {0xFFFFFFFFu, 0u, 0x80000000u, 5u}) uints.Add(v);
    uints.Sort(true);
    EXPECT_EQ(Values(uints), (std::vector<uint32_t>{0, 5, 0x80000000u, 0xFFFFFFFFu}));

    CDoubleArray doubles;
    // NAN compares false with every number, so a plain comparison gives no valid order. The
    // descending sort has to put it last.
    for (double v : std::vector<double>{2.5, NAN, -1.0, 7.0}) doubles.Add(v);
    doubles.Sort(false);
    EXPECT_EQ(doubles[0], 7.0);
    EXPECT_EQ(doubles[1], 2.5);
    EXPECT_EQ(doubles[2], -1.0);
    EXPECT_TRUE(std::isnan(doubles[3]));
}

TEST(UIntArrayEx, TextFormFindAndCopy)
{
    CUIntArrayEx uints;
    // Five fields give four values: the blank before 2 is skipped, the empty field is dropped and
    // "x" counts as 0.
    uints.SetFromString("1; 2;;x;3");
    EXPECT_EQ(Values(uints), (std::vector<uint32_t>{1, 2, 0, 3}));
    EXPECT_EQ(uints.GetAsString(), "1;2;0;3");
    uints.RemoveAll();
    uints.Add(0xFFFFFFFFu); // "%d" shows it negative, and atoi reads that back to the same bits
    EXPECT_EQ(uints.GetAsString(), "-1");
    uints.SetFromString(uints.GetAsString() + ";4294967295");
    EXPECT_EQ(Values(uints), (std::vector<uint32_t>{0xFFFFFFFFu, 0xFFFFFFFFu, 2147483647u}));
    EXPECT_EQ(uints.Find(0xFFFFFFFFu), 0);
    EXPECT_EQ(CUIntArrayEx().Find(0), -1);
    EXPECT_EQ(CUIntArrayEx().GetAsString(), "");

    CWordArrayEx words, other;
    words.Add(1);
    other.Add(8);
    other.Add(9);
    words.Copy(other);
    EXPECT_EQ(Values(words), (std::vector<uint16_t>{8, 9}));
}

TEST(TableRowArray, TextFormAndFind)
{
    EXPECT_EQ(Rows({2, 10, 3}).ToString(), "2;10;3");
    EXPECT_EQ(Rows({}).ToString(), "");
    CTableRowArray rows = Rows({4});
    // Reading text adds to the 4 already there. Blanks and empty fields are skipped, -1 wraps to
    // UINT64_MAX, and "12abc" is read up to its first letter.
    rows.FromString(" 7 ;;-1; 12abc");
    EXPECT_EQ(Values(rows), (std::vector<uint64_t>{4, 7, UINT64_MAX, 12}));
    EXPECT_EQ(rows.ToString(), "4;7;-1;12");
    EXPECT_EQ(rows.Find(7), 1);
    EXPECT_EQ(rows.Find(5), -1);
    CTableRowArray copy = Rows({1, 2, 3, 4, 5, 6});
    copy.Copy(Rows({9}));
    EXPECT_EQ(Values(copy), (std::vector<uint64_t>{9}));
}

TEST(TableIdArray, AddsNewIdsOnceAndKeepsItsSeparator)
{
    CTableIdArray ids;
    ids.Add(7);
    // Only the first 5 is new: 7 is already in the list, the second 5 repeats the first, and the
    // empty field adds nothing.
    ids.AddFromString(" 5 ;7;5;;9223372036854775807");
    EXPECT_EQ(Values(ids), (std::vector<int64_t>{7, 5, INT64_MAX}));
    EXPECT_EQ(ids.ToString(), "7;5;9223372036854775807");
    EXPECT_EQ(CTableIdArray().ToString(), "");

    CTableIdArray comma;
    comma.SetSeparator(',');
    comma.Add(1);
    comma.Add(-2);
    // Copying brings the separator along with the ids, which is why "3,1" is split at the comma
    // afterwards and adds just the 3.
    ids.Copy(comma);
    EXPECT_EQ(ids.ToString(), "1,-2");
    ids.AddFromString("3,1");
    EXPECT_EQ(ids.ToString(), "1,-2,3");
}

TEST(BlobArray, ElementsShareBytesAndReleaseThem)
{
    CBlob cell("\x01\xAB", 2);
    CBlobArray blobs;
    blobs.Add(cell);
    blobs.Add(CBlob());
    EXPECT_EQ(blobs.GetAt(0).GetBytes().data(), cell.GetBytes().data()); // shared, not copied
    EXPECT_TRUE(blobs.GetAt(1).IsNull());
    blobs.RemoveAt(0);
    EXPECT_EQ(cell.GetBytes(), std::string_view("\x01\xAB", 2));

    CBlobArray sorted;
    for (const char* text : {"b", "", "ab", "a"}) sorted.Add(CBlob::FromText(text));
    sorted.Add(CBlob());
    sorted.Sort(true);
    std::vector<std::string> order;
    for (const CBlob& blob : sorted) order.push_back(blob.ToText());
    // The null blob and the empty text both read as "", so this shows that they come first but not
    // which of the two leads.
    EXPECT_EQ(order, (std::vector<std::string>{"", "", "a", "ab", "b"}));
}
