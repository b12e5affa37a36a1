#include "Blob.h"

#include <gtest/gtest.h>

TEST(Blob, NullAndEmptyAreEqualButDistinguishable)
{
    CBlob null, empty("", 0);
    EXPECT_TRUE(null.IsNull());
    EXPECT_FALSE(empty.IsNull());
    EXPECT_EQ(null, empty);
    EXPECT_EQ(null.GetLength(), 0u);
    EXPECT_EQ(null.ToText(), "");
    CBlob copy = CBlob("xy");
    EXPECT_FALSE(copy == empty);
}

TEST(Blob, TextConvertsThroughTheFixedCodePage)
{
    struct Case { std::string text; std::string utf16le; } cases[] = {
        {"abc", std::string("a\0b\0c\0", 6)},
        {"\x80\xE9\x9F", std::string("\xAC\x20\xE9\x00\x78\x01", 6)}, // euro sign, e acute, Y diaeresis
        {"\x81", std::string("\x81\x00", 2)},                           // unassigned byte keeps its code
        {"", ""},
    };
    for (const auto& c : cases)
    {
        CBlob blob = CBlob::FromText(c.text);
        EXPECT_EQ(blob.GetBytes(), c.utf16le);
        EXPECT_EQ(blob.ToText(), c.text);
    }
    // The reader stops at the first NUL unit and at an odd trailing byte; characters without an
    // 8-bit form become '?'.
    EXPECT_EQ(CBlob(std::string("h\0i\0\0\0x\0", 8)).ToText(), "hi");
    EXPECT_EQ(CBlob(std::string("h\0i", 3)).ToText(), "h");
    EXPECT_EQ(CBlob(std::string("\x3A\x04\x3D\xD8\x00\xDE", 6)).ToText(), "??");
    EXPECT_EQ(CBlob(std::string("\0\0a\0", 4)).ToText(), "");
}
