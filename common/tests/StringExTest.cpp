/*
 * Checks the text helpers for trimming, prefix comparison, white space, placeholder replacement
 * and URL escaping. Most work on plain text alone; the replacement also takes a property list,
 * whose order affects the result.
 */
#include "PropertyList.h"
#include "StringEx.h"

#include <gtest/gtest.h>

TEST(StringEx, TrimCharRemovesUpToCountFromEachEnd)
{
    // The count applies to each end separately. A lone quote is both first and last character, so
    // trimming it must stop at empty text.
    struct Case { const char* text; char c; size_t count; const char* expected; } cases[] = {
        {"''a''", '\'', 1, "'a'"},
        {"''a''", '\'', 5, "a"},
        {"'a", '\'', 1, "a"},
        {"'", '\'', 1, ""},
        {"xax", 'y', 3, "xax"},
    };
    for (const auto& c : cases) {
        CStringEx text(c.text);
        text.TrimChar(c.c, c.count);
        EXPECT_EQ(text, c.expected) << c.text;
    }
}

TEST(StringEx, CompareLeftTellsWhetherTheTextBeginsWithAnother)
{
    const CStringEx text("Select * from t");
    EXPECT_EQ(text.CompareLeft("Select"), 0);
    EXPECT_NE(text.CompareLeft("select"), 0);
    EXPECT_EQ(text.CompareLeftNoCase("SELECT"), 0);
    // The limit of 3 compares only "Sel", so the differing rest of the argument does not matter.
    EXPECT_EQ(text.CompareLeft("Selxxx", 3), 0);
    EXPECT_LT(CStringEx("ab").CompareLeft("abc"), 0);
    EXPECT_GT(CStringEx("b").CompareLeft("a"), 0);
    EXPECT_EQ(CStringEx("").CompareLeft(""), 0);
}

TEST(StringEx, IsSpaceAtExcludesVerticalTab)
{
    const CStringEx text(" \t\n\r\f\vx");
    for (size_t i = 0; i < 5; ++i) EXPECT_TRUE(text.IsSpaceAt(i)) << i;
    EXPECT_FALSE(text.IsSpaceAt(5));
    EXPECT_FALSE(text.IsSpaceAt(6));
    EXPECT_FALSE(text.IsSpaceAt(100));
}

TEST(StringEx, ReplacePropertiesSubstitutesInListOrder)
{
    // host is replaced first and brings in %ip%, which the later ip entry fills. With ip listed
    // before host, %ip% would remain. Names match by case, and unknown ones stay as written.
    CPropertyList properties("host=%ip%;ip=10.0.0.1;port=80", ';');
    CStringEx url("http://%host%:%port%/%HOST%/%missing%");
    url.ReplaceProperties(properties);
    EXPECT_EQ(url, "http://10.0.0.1:80/%HOST%/%missing%");

    // The new text contains its own placeholder, so the search must go on behind the inserted part
    // or it would never end.
    CPropertyList self("a=%a%x", ';');
    CStringEx text("%a%%a%");
    text.ReplaceProperties(self);
    EXPECT_EQ(text, "%a%x%a%x");
}

TEST(StringEx, UrlEscapeWritesReservedCharactersAsLowerCaseHex)
{
    EXPECT_EQ(CStringEx("a b%c").UrlEscape(), "a%20b%25c");
    EXPECT_EQ(CStringEx("$&+,/:;=?@ '\"<>#%{}|\\^~[]`").UrlEscape(),
              "%24%26%2b%2c%2f%3a%3b%3d%3f%40%20%27%22%3c%3e%23%25%7b%7d%7c%5c%5e%7e%5b%5d%60");
    // The tab and the byte above 127 pass through unescaped.
    EXPECT_EQ(CStringEx("az09-_.!*()\t\xE9").UrlEscape(), "az09-_.!*()\t\xE9");
}
