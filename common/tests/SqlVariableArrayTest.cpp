/*
 * Checks the byte format in which a list of named variables is stored, and the list's own copy and
 * access calls. One sample list and its expected bytes serve both directions: writing must give
 * exactly these bytes, and reading them must give back the list. Further tests cut the stream at
 * each length or alter one part, and expect a result of -1 and an empty list. Changing the format
 * therefore means changing the sample bytes together with the code.
 */
#include "SqlVariableArray.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <utility>
#include <vector>

using namespace std::string_literals;

namespace
{
// Covers each value kind once or more, with quotes in the text and a negative number. The variable
// without a value sits before the last one, so a reader that drops it or gives it the next value
// is noticed.
CSqlVariableArray Parameters()
{
    CSqlVariableArray list;
    CSqlVariable name;
    name.SetString("name", "O'Brien \"x\"");
    list.push_back(name);
    list.push_back(CSqlVariable("id", int32_t{-7}));
    list.push_back(CSqlVariable("big", int64_t{5000000000}));
    list.push_back(CSqlVariable("ratio", 2.5));
    CSqlVariable none;
    none.SetName("none");
    list.push_back(none);
    list.push_back(CSqlVariable("last", int32_t{1}));
    return list;
}

// Two version bytes come first, then records of a kind byte, a four-byte little-endian id and the
// data. Id 1 is the count, 2 a name and 3 a value; the closing record has kind 6 and id 0. Text
// carries its length with the final NUL, so "name" has length 5, and -7 is stored as F9 FF FF FF.
// Some literals are split before their text because a hex escape would swallow following letters
// such as the b of "big".
const std::string ParametersBytes =
    "\x01\x00"s
    "\x01\x01\x00\x00\x00\x06\x00\x00\x00"s
    "\x02\x02\x00\x00\x00\x05\x00\x00\x00" "name\x00"s
    "\x02\x03\x00\x00\x00\x0C\x00\x00\x00" "O'Brien \"x\"\x00"s
    "\x02\x02\x00\x00\x00\x03\x00\x00\x00" "id\x00"s
    "\x01\x03\x00\x00\x00\xF9\xFF\xFF\xFF"s
    "\x02\x02\x00\x00\x00\x04\x00\x00\x00" "big\x00"s
    "\x04\x03\x00\x00\x00\x00\xF2\x05\x2A\x01\x00\x00\x00"s
    "\x02\x02\x00\x00\x00\x06\x00\x00\x00" "ratio\x00"s
    "\x03\x03\x00\x00\x00\x00\x00\x00\x00\x00\x00\x04\x40"s
    "\x02\x02\x00\x00\x00\x05\x00\x00\x00" "none\x00"s
    "\x02\x02\x00\x00\x00\x05\x00\x00\x00" "last\x00"s
    "\x01\x03\x00\x00\x00\x01\x00\x00\x00"s
    "\x06\x00\x00\x00\x00"s;

// The size check is an ASSERT because the loop indexes both lists by the size of the first.
void ExpectSame(const CSqlVariableArray& actual, const CSqlVariableArray& expected)
{
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].GetName(), expected[i].GetName()) << i;
        EXPECT_EQ(actual[i].GetType(), expected[i].GetType()) << i;
        EXPECT_EQ(actual[i].GetString(), expected[i].GetString()) << i;
        EXPECT_EQ(actual[i].GetInt64(), expected[i].GetInt64()) << i;
        EXPECT_EQ(actual[i].GetDouble(), expected[i].GetDouble()) << i;
    }
}
}

TEST(SqlVariableArray, WritesTheParameterStreamByteForByte)
{
    std::string bytes;
    EXPECT_EQ(Parameters().ToBytes(bytes), 0);
    EXPECT_EQ(bytes, ParametersBytes);

    CSerialize stream;
    // A byte already in the stream must stay in front, which shows that Write appends and does not
    // start over.
    stream.WriteByte(0xAA);
    Parameters().Write(stream);
    EXPECT_EQ(stream.Data(), "\xAA"s + ParametersBytes);
    EXPECT_EQ(stream.GetVersion(), 1);
}

TEST(SqlVariableArray, ReadsBackWithAValuelessVariableKeptInItsPlace)
{
    CSqlVariableArray read;
    read.push_back(CSqlVariable("stale", 1.0));
    {
        std::string bytes = ParametersBytes;
        EXPECT_EQ(read.FromBytes(bytes), 0);
        // Overwriting the source after reading exposes any variable that still points into it
        // instead of holding its own text.
        bytes.assign(bytes.size(), '\0');
    }
    ExpectSame(read, Parameters());
    EXPECT_EQ(read[4].GetType(), CSqlValue::TypeNone);
    EXPECT_EQ(read[5].GetName(), "last");
    EXPECT_EQ(read[1].GetType(), CSqlValue::TypeInt);
    EXPECT_EQ(read[2].GetType(), CSqlValue::TypeInt64);
}

TEST(SqlVariableArray, EmptyListIsCountZeroAndTheEnd)
{
    std::string bytes;
    CSqlVariableArray().ToBytes(bytes);
    // Even an empty list has the version, a count record holding 0 and the closing record, 2 + 9 +
    // 5 = 16 bytes.
    EXPECT_EQ(bytes, "\x01\x00\x01\x01\x00\x00\x00\x00\x00\x00\x00\x06\x00\x00\x00\x00"s);
    CSqlVariableArray read;
    read.push_back(CSqlVariable("x", int32_t{1}));
    EXPECT_EQ(read.FromBytes(bytes), 0);
    EXPECT_TRUE(read.empty());
}

TEST(SqlVariableArray, ReadStopsAtTheEndRecordInsideALargerStream)
{
    CSerialize stream;
    Parameters().Write(stream);
    // The extra number must still be readable afterwards, so the reader may not consume anything
    // beyond the closing record.
    stream.WriteDWord(0xDEADBEEF);
    CSerialize in(stream.Data());
    CSqlVariableArray read;
    EXPECT_EQ(read.Read(in), 0);
    ExpectSame(read, Parameters());
    uint32_t after = 0;
    EXPECT_TRUE(in.ReadDWord(after));
    EXPECT_EQ(after, 0xDEADBEEF);
}

// Every prefix sits in a heap block of exactly its size so the sanitizer sees any overrun.
TEST(SqlVariableArray, EveryTruncationIsRefused)
{
    // The loop stops one short of the full length, since the whole stream is valid and would be
    // accepted.
    for (size_t cut = 0; cut < ParametersBytes.size(); ++cut) {
        std::vector<char> block(ParametersBytes.begin(), ParametersBytes.begin() + static_cast<std::ptrdiff_t>(cut));
        CSqlVariableArray read;
        // The old entry shows that a refused read also empties the list, leaving neither former
        // nor half-read variables.
        read.push_back(CSqlVariable("stale", 1.0));
        EXPECT_EQ(read.FromBytes(std::string_view(block.data(), block.size())), -1) << cut;
        EXPECT_TRUE(read.empty()) << cut;
    }
}

TEST(SqlVariableArray, CorruptStreamsAreRefused)
{
    const std::string version = "\x01\x00"s;
    const std::string count1 = "\x01\x01\x00\x00\x00\x01\x00\x00\x00"s;
    const std::string nameA = "\x02\x02\x00\x00\x00\x02\x00\x00\x00" "a\x00"s;
    const std::string nameB = "\x02\x02\x00\x00\x00\x02\x00\x00\x00" "b\x00"s;
    const std::string int5 = "\x01\x03\x00\x00\x00\x05\x00\x00\x00"s;
    const std::string end = "\x06\x00\x00\x00\x00"s;
    // Each case departs from a good stream in one respect. A variable without a value is complete
    // only when the next name or the closing record arrives, so the count has to hold there too:
    // nameB directly before the end makes two variables where one was announced.
    struct Case { const char* what; std::string bytes; } cases[] = {
        {"later version", "\x02\x00"s + count1 + nameA + int5 + end},
        {"more variables than the count", version + count1 + nameA + int5 + nameB + int5 + end},
        {"one more valueless variable than the count", version + count1 + nameA + int5 + nameB + end},
        {"fewer variables than the count", version + "\x01\x01\x00\x00\x00\x02\x00\x00\x00"s + nameA + int5 + end},
        {"count beyond the bytes left", version + "\x01\x01\x00\x00\x00\xFF\xFF\xFF\xFF"s + end},
        {"no count", version + nameA + int5 + end},
        {"second count", version + count1 + count1 + nameA + int5 + end},
        {"value before any name", version + count1 + int5 + end},
        {"unknown record id", version + count1 + "\x01\x09\x00\x00\x00\x00\x00\x00\x00"s + nameA + int5 + end},
        {"unknown value kind", version + count1 + nameA + "\x07\x03\x00\x00\x00"s + end},
        {"name of the wrong kind", version + count1 + "\x01\x02\x00\x00\x00\x00\x00\x00\x00"s + int5 + end},
        {"text longer than the stream", version + count1 + "\x02\x02\x00\x00\x00\xFF\xFF\xFF\x7F" "a"s + end},
        {"no end record", version + count1 + nameA + int5},
    };
    for (const auto& c : cases) {
        std::vector<char> block(c.bytes.begin(), c.bytes.end());
        CSqlVariableArray read;
        EXPECT_EQ(read.FromBytes(std::string_view(block.data(), block.size())), -1) << c.what;
        EXPECT_TRUE(read.empty()) << c.what;
    }
    // The same pieces in proper order are accepted, so the refusals above come from the altered
    // part and not from the pieces themselves.
    CSqlVariableArray fine;
    EXPECT_EQ(fine.FromBytes(version + count1 + nameA + int5 + end), 0);
    ASSERT_EQ(fine.size(), 1u);
    EXPECT_EQ(fine[0].GetInt(), 5);
}

TEST(SqlVariableArray, CopyAppendAndGetAt)
{
    CSqlVariableArray a = Parameters();
    CSqlVariableArray b;
    b.Copy(a);
    b.Append(a);
    ASSERT_EQ(b.size(), 12u);
    // The list now holds the six variables twice, so index 9 is 6 + 3, the "ratio" of the second
    // run.
    EXPECT_EQ(b.GetAt(9).GetName(), "ratio");
    b.GetAt(0).SetString("changed");
    EXPECT_EQ(a.GetAt(0).GetString(), "O'Brien \"x\"");
    EXPECT_THROW(b.GetAt(12), std::invalid_argument);
    // as_const selects the const form of GetAt, which must check the same bound: an index equal to
    // the size is already outside.
    EXPECT_THROW(std::as_const(b).GetAt(b.size()), std::invalid_argument);
    b.RemoveAll();
    EXPECT_TRUE(b.empty());
}
