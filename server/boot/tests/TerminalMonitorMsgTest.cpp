/*
 * Checks a message buffer whose header and payload are laid out for the wire: byte order, item
 * encodings, bounds on reading, growth, failure and copying. Writers take a position and return
 * the one after their item, while readers advance a position passed by reference. The length in
 * the header is kept apart from both: writers do not touch it, but readers stop at it. A test that
 * writes items and reads them back through the readers therefore has to set the length in between.
 */
#include "TerminalMonitorMsg.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <functional>

namespace {

using Bytes = std::vector<uint8_t>;

// Copies straight from the buffer and ignores the announced length, so the caller must keep the
// length within the capacity. This allows bytes to be compared before the header length is set.
Bytes PayloadOf(const TerminalMonitorMsg& message, int length)
{
    return Bytes(message.GetPayload(), message.GetPayload() + length);
}

// A received message: the given payload under a header that announces it.
TerminalMonitorMsg Received(const Bytes& payload)
{
    TerminalMonitorMsg message;
    // The header comes first because it announces the length that bounds later reads; PutBytes
    // would leave that at its old value. Code 7 and flags 2 are arbitrary, as the tests using this
    // helper do not look at them.
    message.SetHeader(7, 2, static_cast<uint32_t>(payload.size()));
    message.PutBytes(payload.data(), 0, static_cast<int>(payload.size()));
    return message;
}

TEST(TerminalMonitorMsg, HeaderIsBigEndianAndKeepsTheSpareBytesFree)
{
    TerminalMonitorMsg message;
    // Every byte of the three values is distinct except for shared small digits, so a swapped
    // order shows: code 0x0102 becomes 1, 2 and the length becomes 0x0a, 0x0b, 0x0c, 0x0d.
    message.SetHeader(0x0102, 0x8006, 0x0a0b0c0d);
    EXPECT_EQ(Bytes(message.GetHeader(), message.GetHeader() + 8), (Bytes{1, 2, 0x80, 6, 0x0a, 0x0b, 0x0c, 0x0d}));
    // Eight spare bytes lie directly before the header. They are not part of the message size,
    // which is the payload length plus the eight header bytes.
    EXPECT_EQ(message.GetHeader(), message.GetSpare() + 8);
    EXPECT_EQ(message.GetCode(), 0x0102);
    EXPECT_EQ(message.GetFlags(), 0x8006);
    EXPECT_EQ(message.GetLength(), 0x0a0b0c0du);
    EXPECT_EQ(message.GetMessageSize(), 0x0a0b0c0du + 8);
}

TEST(TerminalMonitorMsg, ItemsHaveTheirWireEncodings)
{
    struct Case
    {
        const char* name;
        std::function<int(TerminalMonitorMsg&)> write;
        Bytes expected;
    };
    // Byte order depends on the type: a 32-bit 1 ends in its 1, while a 64-bit 1 starts with it.
    // The double 1.0 is 0x3ff0000000000000, also sent low byte first. Counted strings have no NUL;
    // strings in a list do, so an empty one still takes a byte.
    const std::vector<Case> cases = {
        {"int32 1", [](auto& m) { return m.PutInt32(1, 0); }, {0, 0, 0, 1}},
        {"int64 1", [](auto& m) { return m.PutInt64(1, 0); }, {1, 0, 0, 0, 0, 0, 0, 0}},
        {"double 1.0", [](auto& m) { return m.PutDouble(1.0, 0); }, {0, 0, 0, 0, 0, 0, 0xf0, 0x3f}},
        {"bare text", [](auto& m) { return m.PutText("ab", 0); }, {'a', 'b'}},
        {"string", [](auto& m) { return m.PutString("ab", 0); }, {'a', 'b', 0}},
        {"counted string", [](auto& m) { return m.PutCountedString("ab", 0); }, {0, 0, 0, 2, 'a', 'b'}},
        {"empty string list", [](auto& m) { return m.PutStringArray({}, 0); }, {0, 0, 0, 0}},
        {"string list", [](auto& m) { return m.PutStringArray({"a", ""}, 0); }, {0, 0, 0, 2, 'a', 0, 0}},
        {"strings without count", [](auto& m) { return m.PutStrings({"a", "b"}, 0); }, {'a', 0, 'b', 0}},
    };
    for (const auto& c : cases)
    {
        TerminalMonitorMsg message;
        message.SetHeader(1, 0, 0);
        const int end = c.write(message);
        // Writing starts at 0, so the returned position equals the number of bytes the item takes.
        EXPECT_EQ(end, static_cast<int>(c.expected.size())) << c.name;
        EXPECT_EQ(PayloadOf(message, end), c.expected) << c.name;
        EXPECT_EQ(message.GetLength(), 0u) << c.name << ": writers leave the length to the builder";
    }
}

TEST(TerminalMonitorMsg, ReadersGiveBackWhatTheWritersWrote)
{
    TerminalMonitorMsg message;
    message.SetHeader(1, 0, 0);
    int end = message.PutInt32(-5, 0);
    // This value has its top bit and its low two bits set, so both ends of the eight bytes must
    // survive the round trip.
    end = message.PutInt64(INT64_MIN + 3, end);
    end = message.PutDouble(-2.5, end);
    end = message.PutString("text  ", end);
    end = message.PutCountedString("counted\t", end);
    end = message.PutStringArray({"x", "yy"}, end);
    end = message.PutStrings({"p", "q"}, end);
    // Needed before the first read: with the length still 0, the readers would find themselves at
    // the end of the payload at once.
    message.SetLength(static_cast<uint32_t>(end));

    int at = 0;
    EXPECT_EQ(message.GetInt32(at), -5);
    EXPECT_EQ(message.GetInt64(at), INT64_MIN + 3);
    EXPECT_EQ(message.GetDouble(at), -2.5);
    // Trimming affects only the returned text. The position still moves past the blanks and the
    // NUL, or the counted string after it would be read from the wrong place.
    EXPECT_EQ(message.GetString(at, true), "text");
    EXPECT_EQ(message.GetCountedString(at, false), "counted\t");
    std::vector<std::string> list;
    message.GetStringArray(list, at);
    EXPECT_EQ(list, (std::vector<std::string>{"x", "yy"}));
    list.clear();
    // These strings were written without a count, so the reader has to be told how many to expect.
    message.GetStrings(list, at, 2);
    EXPECT_EQ(list, (std::vector<std::string>{"p", "q"}));
    // Equal positions show that the readers together consumed exactly as many bytes as the writers
    // produced.
    EXPECT_EQ(at, end);
    EXPECT_FALSE(message.HasReadFault());
}

TEST(TerminalMonitorMsg, ReadsStopAtThePayloadEnd)
{
    // Capacity holds more bytes than the length announces: they must stay unread.
    TerminalMonitorMsg message = Received({'a', 'b', 'c', 0, 'd', 'e'});
    // Lands directly behind the six announced bytes and leaves the length at 6. A reader that went
    // by capacity would return these letters.
    message.PutText("zzzz", 6);

    int at = 6;
    EXPECT_EQ(message.GetString(at, false), "");
    EXPECT_EQ(at, 6) << "a read at the end leaves the position";
    at = 4;
    EXPECT_EQ(message.GetString(at, false), "de") << "the last string may lack its NUL";

    // From position 3 the payload holds 0, 0x64 and 0x65, and the fourth byte is missing, which
    // gives 0x00646500. The position stops at 6, not at 7.
    at = 3;
    EXPECT_EQ(message.GetInt32(at), 0x00646500) << "a cut number reads its missing bytes as zero";
    EXPECT_EQ(at, 6);

    uint8_t buffer[8] = {};
    at = 5;
    // Eight bytes are asked for but one is left from position 5, so the return value is what tells
    // a caller how much of the buffer was filled.
    EXPECT_EQ(message.GetBytes(buffer, at, 8), 1);
    EXPECT_EQ(buffer[0], 'e');

    // Only trailing white space is trimmed, so the leading blank stays, and the text ends at the
    // first NUL, which keeps the y out.
    EXPECT_EQ(Received({' ', 'x', ' ', '\n', 0, 'y'}).GetPayloadString(true), " x");
    EXPECT_EQ(Received({}).GetPayloadString(true), "");
}

TEST(TerminalMonitorMsg, HostileCountsAreRefusedWithoutReadingPastThePayload)
{
    struct Case
    {
        const char* name;
        Bytes payload;
        bool list;
        std::string expectedText;
    };
    // A string in a list takes at least its NUL, so a count of 3 with two bytes left cannot be
    // true and the list is refused as a whole. A counted string is cut instead: 9 announced with
    // two bytes there gives those two.
    const std::vector<Case> cases = {
        {"string list count far above the bytes left", {0x7f, 0xff, 0xff, 0xff, 'a', 0}, true, ""},
        {"string list count just above the bytes left", {0, 0, 0, 3, 'a', 0}, true, ""},
        {"negative string list count", {0xff, 0xff, 0xff, 0xfe, 'a', 0}, true, ""},
        {"counted string longer than the payload", {0, 0, 0, 9, 'a', 'b'}, false, "ab"},
        {"counted string with the top bit set", {0x80, 0, 0, 1, 'a'}, false, "a"},
    };
    for (const auto& c : cases)
    {
        TerminalMonitorMsg message = Received(c.payload);
        int at = 0;
        if (c.list)
        {
            std::vector<std::string> list;
            message.GetStringArray(list, at);
            EXPECT_TRUE(list.empty()) << c.name;
        }
        else
            EXPECT_EQ(message.GetCountedString(at, false), c.expectedText) << c.name;
        // The fault flag is how a caller learns that a short or empty result came from a bad
        // count, since the readers return normally.
        EXPECT_TRUE(message.HasReadFault()) << c.name;
        EXPECT_LE(at, static_cast<int>(c.payload.size())) << c.name;
    }
}

TEST(TerminalMonitorMsg, BlocksGrowAndShrinkByThePolicy)
{
    TerminalMonitorMsg message;
    EXPECT_EQ(message.SetHeader(1, 0, 16), 0);
    EXPECT_EQ(message.GetCapacity(), 16) << "16 bytes stay inline";
    // One byte more than fits inline moves the payload to a block of 128, the size such a small
    // request is rounded up to. The 1000 requested below is taken exactly.
    message.SetHeader(1, 0, 17);
    EXPECT_EQ(message.GetCapacity(), 128);

    message.SetHeader(1, 0, 1000);
    ASSERT_EQ(message.GetCapacity(), 1000);
    // Ten bytes are less than half of 1000, so these requests count towards shrinking. Sixteen are
    // tolerated and the next one takes the block to 500.
    for (int i = 0; i < 16; ++i) message.SetHeader(2, 0, 10);
    EXPECT_EQ(message.GetCapacity(), 1000) << "16 small requests keep the block";
    message.SetHeader(3, 1, 10);
    EXPECT_EQ(message.GetCapacity(), 500) << "the 17th halves it";
    EXPECT_EQ(message.GetCode(), 3) << "the header moves with the block";
    EXPECT_EQ(message.GetLength(), 10u);

    // Half of 500 is 250, so requests for 300 do not count as small, however many there are.
    for (int i = 0; i < 40; ++i) message.SetHeader(2, 0, 300);
    EXPECT_EQ(message.GetCapacity(), 500) << "requests of at least half change nothing";
}

TEST(TerminalMonitorMsg, GrowingKeepsWhatWasWritten)
{
    TerminalMonitorMsg message;
    message.SetHeader(9, 1, 0);
    // Sixteen characters just fill the inline space; the next text needs 20 bytes and the last
    // 320, so the block grows under the writers. The header length is still 0 during this, so
    // growth cannot use it to decide what to carry over.
    int end = message.PutText("0123456789abcdef", 0);
    end = message.PutText("ghij", end);
    std::string big(300, 'x');
    end = message.PutText(big, end);
    message.SetLength(static_cast<uint32_t>(end));
    EXPECT_EQ(message.GetPayloadString(false), "0123456789abcdefghij" + big);
    EXPECT_EQ(message.GetCode(), 9);
}

// A block of a megabyte and more is mapped on its own, not zeroed byte by byte: what was written
// moves with it, every other byte reads zero, through growth, reuse and copies.
TEST(TerminalMonitorMsg, LargeBlocksKeepWhatWasWrittenAndReadZeroElsewhere)
{
    // Three mebibytes, clearly past the size from which blocks are mapped separately.
    constexpr int kLarge = 3 << 20;
    TerminalMonitorMsg message;
    message.SetHeader(9, 1, 0);
    message.PutText("head", 0);
    ASSERT_EQ(message.Reserve(kLarge), 0);
    // Fills the last four bytes of the reserved space and leaves everything between the two words
    // unwritten, so the comparison covers the gap as well as both edges.
    message.PutText("tail", kLarge - 4);
    message.SetLength(kLarge);
    Bytes expected(kLarge, 0);
    std::memcpy(expected.data(), "head", 4);
    std::memcpy(expected.data() + kLarge - 4, "tail", 4);
    EXPECT_EQ(PayloadOf(message, kLarge), expected);
    EXPECT_EQ(message.GetCode(), 9);

    ASSERT_EQ(message.Reserve(2 * kLarge), 0);
    // The added half has never been written and must read zero, while both words stay at their old
    // offsets.
    expected.resize(2 * kLarge, 0);
    message.SetLength(2 * kLarge);
    EXPECT_EQ(PayloadOf(message, 2 * kLarge), expected);
    const TerminalMonitorMsg copy(message);
    EXPECT_EQ(PayloadOf(copy, 2 * kLarge), expected);

    // A block given up and taken again reads zero where nothing was written since.
    message.SetHeader(1, 0, 0);
    // Enough small requests in a row to make the block shrink. The words written earlier must not
    // reappear when the space is reserved again.
    for (int i = 0; i < 17; ++i) message.SetHeader(1, 0, 8);
    ASSERT_EQ(message.Reserve(kLarge), 0);
    message.SetLength(kLarge);
    EXPECT_EQ(PayloadOf(message, kLarge), Bytes(kLarge, 0));
}

TEST(TerminalMonitorMsg, AWriterThatCannotGrowWritesNothingAndFailsTheMessage)
{
    TerminalMonitorMsg message;
    message.SetHeader(1, 0, 4);
    message.PutText("abcd", 0);
    // Four bytes from here would end beyond INT_MAX, so the end position cannot be represented.
    // The writer returns its starting position, and a chain of writers simply stays where it was.
    const int near = INT_MAX - 2;
    EXPECT_EQ(message.PutInt32(7, near), near);
    EXPECT_TRUE(message.IsFailed());
    EXPECT_FALSE(message.IsSendable());
    // The failed write leaves earlier content readable; it is the failure flag that keeps the
    // message from being sent.
    EXPECT_EQ(message.GetPayloadString(false), "abcd");

    message.SetHeader(1, 0, 0);
    EXPECT_FALSE(message.IsFailed()) << "the next message starts clean";
    // SetLength changes the header alone and reserves nothing, unlike SetHeader, so the announced
    // 100 bytes exceed the small block.
    message.SetLength(100);
    EXPECT_FALSE(message.IsSendable()) << "a length beyond the block is not sent";
}

TEST(TerminalMonitorMsg, CopiesAreExact)
{
    TerminalMonitorMsg original;
    // Two hundred bytes do not fit inline, so the payload sits in a block of its own. A copy that
    // took over just the pointer would share it, which the last check rules out.
    original.SetHeader(5, 6, 200);
    for (int i = 0; i < 200; ++i) original.GetPayload()[i] = static_cast<uint8_t>(i);
    original.IncrementPartialCount();

    TerminalMonitorMsg copy;
    // Goes through assignment to an existing object; the test of large blocks covers the copy
    // constructor.
    copy = original;
    EXPECT_EQ(copy.GetCode(), 5);
    EXPECT_EQ(copy.GetFlags(), 6);
    EXPECT_EQ(copy.GetCapacity(), original.GetCapacity());
    EXPECT_EQ(copy.GetPartialCount(), 1);
    EXPECT_EQ(PayloadOf(copy, 200), PayloadOf(original, 200));
    EXPECT_NE(copy.GetPayload(), original.GetPayload());
}

}  // namespace
