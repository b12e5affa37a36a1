/*
 * Checks a byte buffer that writes and reads typed records. One group of tests compares written
 * bytes, growth and capacity; the other reads streams back through views into the caller's memory.
 * A reader has to follow the order of the writer: version first, then a header and the value of
 * its kind for each record. Reads return false when the data runs out, and Attach and Detach move
 * the storage in and out without a copy.
 */
#include "Serialize.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

using namespace std::string_literals;

TEST(Serialize, WritesRecordsLittleEndianByteForByte)
{
    // A record is a kind byte, a four-byte id and then its data. WriteHeader takes the id first,
    // although the kind comes first in the bytes.
    CSerialize s;
    s.WriteVersion();
    s.WriteDWordRecord(0x01020304, 0xA1B2C3D4);
    s.WriteStringRecord(2, "ab");
    s.WriteStringRecord(3, "");
    s.WriteQWordRecord(4, 0x1122334455667788ULL);
    s.WriteDoubleRecord(5, 1.0);
    s.WriteHeader(0, CSerialize::KindEnd);
    s.WriteWord(0xBEEF);
    s.WriteBlock("xy");
    // The s suffix keeps the zero bytes that a plain literal would end at. "ab" stands in a
    // literal of its own because a hex escape would otherwise take its letters as further digits.
    // A string record counts its closing zero, so "ab" has length 3, while the block "xy" has
    // length 2 and no zero.
    const std::string expected =
        "\x01\x00"s
        "\x01\x04\x03\x02\x01\xD4\xC3\xB2\xA1"s
        "\x02\x02\x00\x00\x00\x03\x00\x00\x00" "ab\x00"s
        "\x02\x03\x00\x00\x00\x01\x00\x00\x00\x00"s
        "\x04\x04\x00\x00\x00\x88\x77\x66\x55\x44\x33\x22\x11"s
        "\x03\x05\x00\x00\x00\x00\x00\x00\x00\x00\x00\xF0\x3F"s
        "\x06\x00\x00\x00\x00"s
        "\xEF\xBE"s
        "\x02\x00\x00\x00xy"s;
    EXPECT_EQ(s.Data(), expected);
    EXPECT_EQ(s.GetVersion(), 1);
    EXPECT_EQ(s.GetSubVersion(), 0);
}

TEST(Serialize, TextRecordEndsAtTheFirstNul)
{
    CSerialize s;
    // The text stops at the inner zero, so the length is 3 for "ab" and its closing zero, not 6.
    s.WriteStringRecord(7, "ab\0cd"s);
    EXPECT_EQ(s.Data(), "\x02\x07\x00\x00\x00\x03\x00\x00\x00" "ab\x00"s);
}

TEST(Serialize, GrowsByTheStepOnceLengthReachesCapacity)
{
    CSerialize s;
    // 2047 bytes still fit the first 2048. The next one makes the length equal to the capacity,
    // and that already adds a step, one byte before the space is really short.
    for (int i = 0; i < 2047; ++i) s.WriteByte(1);
    EXPECT_EQ(s.GetCapacity(), 2048u);
    s.WriteByte(1);
    EXPECT_EQ(s.GetCapacity(), 4096u);
    EXPECT_EQ(s.GetLength(), 2048u);

    CSerialize big;
    big.SetGrowBy(16);
    // A write larger than the step gets exactly the room it needs, 100 bytes; the next byte then
    // adds the step of 16 and gives 116.
    big.WriteBytes(std::string(100, 'x'));
    EXPECT_EQ(big.GetCapacity(), 100u);
    big.WriteByte(1);
    EXPECT_EQ(big.GetCapacity(), 116u);

    // A capacity below the length cuts nothing: the 101 bytes stay.
    big.SetCapacity(10);
    EXPECT_EQ(big.Data(), std::string(100, 'x') + "\x01");
}

TEST(Serialize, DetachHandsOverWithoutCopying)
{
    CSerialize empty;
    EXPECT_EQ(empty.Detach(), "");
    EXPECT_EQ(empty.GetLength(), 0u);
    EXPECT_EQ(empty.GetCapacity(), 0u);

    // The text is long enough to live on the heap. A short string would be kept inside the string
    // object, and its address would change with a move.
    std::string bytes(5000, 'q');
    const char* storage = bytes.data();
    CSerialize s;
    // The second argument sets the read position, which Detach takes back to 0 together with
    // length and capacity.
    s.Attach(std::move(bytes), 10);
    EXPECT_EQ(s.GetReadPosition(), 10u);
    EXPECT_EQ(s.Data().data(), storage);
    std::string back = s.Detach();
    EXPECT_EQ(back.data(), storage);
    EXPECT_EQ(back.size(), 5000u);
    EXPECT_EQ(s.GetLength(), 0u);
    EXPECT_EQ(s.GetCapacity(), 0u);
    EXPECT_EQ(s.GetReadPosition(), 0u);
}

TEST(Serialize, ReadsBackInPlace)
{
    CSerialize w;
    w.WriteVersion();
    w.WriteDWordRecord(1, 42);
    w.WriteStringRecord(2, "hello");
    w.WriteQWordRecord(3, 1ULL << 40);
    w.WriteDoubleRecord(4, -2.5);
    const std::string bytes = w.Detach();

    // The reader works on the caller's bytes, so they must outlive it and the views it hands out.
    CSerialize r(bytes);
    ASSERT_TRUE(r.ReadVersion());
    EXPECT_EQ(r.GetVersion(), 1);
    uint32_t id = 0;
    uint8_t kind = 0;
    uint32_t dword = 0;
    std::string_view text;
    uint64_t qword = 0;
    double number = 0;
    ASSERT_TRUE(r.ReadHeader(id, kind));
    EXPECT_EQ(id, 1u);
    EXPECT_EQ(kind, CSerialize::KindDWord);
    ASSERT_TRUE(r.ReadDWord(dword));
    EXPECT_EQ(dword, 42u);
    ASSERT_TRUE(r.ReadHeader(id, kind));
    ASSERT_TRUE(r.ReadText(text));
    EXPECT_EQ(text, "hello");
    // The text points into the caller's bytes, which shows that it was not copied.
    EXPECT_GE(text.data(), bytes.data());
    EXPECT_LT(text.data(), bytes.data() + bytes.size());
    ASSERT_TRUE(r.ReadHeader(id, kind));
    ASSERT_TRUE(r.ReadQWord(qword));
    EXPECT_EQ(qword, 1ULL << 40);
    ASSERT_TRUE(r.ReadHeader(id, kind));
    ASSERT_TRUE(r.ReadDouble(number));
    EXPECT_EQ(number, -2.5);
    EXPECT_EQ(r.Remaining(), 0u);
    EXPECT_FALSE(r.ReadByte(kind));
}

TEST(Serialize, WritingAfterReadingInPlaceLeavesTheCallersBytesAlone)
{
    const std::string bytes = "\x01\x00"s;
    CSerialize s(bytes);
    // The first write after reading in place has to move to storage of its own, since the bytes
    // belong to the caller.
    s.WriteByte(9);
    EXPECT_EQ(s.Data(), "\x01\x00\x09"s);
    EXPECT_EQ(bytes, "\x01\x00"s);
}

// Reads a whole valid stream from every prefix of it, each in a heap block of exactly that size
// so that the sanitizer sees any read past the end.
TEST(Serialize, EveryTruncationFailsInsideTheData)
{
    CSerialize w;
    w.WriteVersion();
    w.WriteDWordRecord(1, 7);
    w.WriteStringRecord(2, "text");
    w.WriteQWordRecord(3, 9);
    w.WriteDoubleRecord(4, 0.5);
    w.WriteHeader(0, CSerialize::KindEnd);
    const std::string full = w.Detach();

    for (size_t cut = 0; cut <= full.size(); ++cut) {
        std::vector<char> block(full.begin(), full.begin() + static_cast<std::ptrdiff_t>(cut));
        CSerialize r(std::string_view(block.data(), block.size()));
        uint32_t id = 0;
        uint8_t kind = 0;
        uint32_t dword = 0;
        std::string_view text;
        uint64_t qword = 0;
        double number = 0;
        // The chain stops at the first failed read. Only the full length gets through, because
        // even the last byte belongs to the end header.
        const bool ok = r.ReadVersion() && r.ReadHeader(id, kind) && r.ReadDWord(dword) &&
                        r.ReadHeader(id, kind) && r.ReadText(text) && r.ReadHeader(id, kind) &&
                        r.ReadQWord(qword) && r.ReadHeader(id, kind) && r.ReadDouble(number) &&
                        r.ReadHeader(id, kind);
        EXPECT_EQ(ok, cut == full.size()) << cut;
        EXPECT_LE(r.GetReadPosition(), cut);
        if (ok) {
            EXPECT_EQ(text, "text");
        }
    }
}

TEST(Serialize, BlockLongerThanTheDataIsRefusedWithoutMoving)
{
    // The length field reads 0x7FFFFFFF in little-endian order, but three bytes follow it.
    const std::string bytes = "\xFF\xFF\xFF\x7F" "abc"s;
    CSerialize r(bytes);
    std::string_view block;
    EXPECT_FALSE(r.ReadBlock(block));
    // The position is back before the length field, so a refused block can still be read in
    // another way.
    EXPECT_EQ(r.GetReadPosition(), 0u);
    char out[8] = {};
    EXPECT_FALSE(r.ReadBytes(out, 8));
    // Seven bytes are there: asking for eight fails without using any up, so seven can still be
    // read from the start.
    EXPECT_TRUE(r.ReadBytes(out, 7));
    EXPECT_EQ(std::memcmp(out, bytes.data(), 7), 0);
    EXPECT_FALSE(r.SetReadPosition(8));
    EXPECT_TRUE(r.SetReadPosition(4));
}
