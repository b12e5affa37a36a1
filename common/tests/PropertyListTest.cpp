/*
 * Checks how a list of "name=value" strings is split, searched, changed, joined and parsed. Lists
 * are built through the constructor, push_back, the Add calls or Parse, then read back as plain
 * string vectors or as joined text. No list is shared between tests, and the tables make a fresh
 * one for each case, so the cases can stand in any order.
 */
#include "PropertyList.h"

#include <gtest/gtest.h>

#include <stdexcept>

using Items = std::vector<std::string>;

TEST(PropertyList, SplitsItemsIntoTrimmedNameAndValue)
{
    // The first '=' splits, so "a=b=c" has the value "b=c". An item without one is all name and
    // has an empty value.
    struct Case { const char* item; const char* name; const char* value; } cases[] = {
        {"Port=1", "Port", "1"},
        {"key = v ", "key", "v"},
        {"flag", "flag", ""},
        {"a=b=c", "a", "b=c"},
        {"=x", "", "x"},
        {"n=", "n", ""},
    };
    for (const auto& c : cases) {
        CPropertyList list;
        list.push_back(c.item);
        std::string name, value;
        list.GetNameValueAt(0, name, value);
        EXPECT_EQ(name, c.name) << c.item;
        EXPECT_EQ(value, c.value) << c.item;
        EXPECT_EQ(list.GetName(0), c.name);
        EXPECT_EQ(list.GetValue(0), c.value);
    }
    EXPECT_THROW(CPropertyList().GetName(0), std::out_of_range);
    EXPECT_THROW(CPropertyList().GetValue(3), std::out_of_range);
}

TEST(PropertyList, LooksUpNamesIgnoringCase)
{
    CPropertyList list("Host=a; Port=1 ;port=2", ';');
    EXPECT_EQ(list.FindProperty("PORT"), 1);
    EXPECT_EQ(list.GetProperty("pOrT"), "1");
    EXPECT_EQ(list.GetProperty("missing"), "");
    EXPECT_EQ(list.FindProperty("missing"), -1);

    // The first match, at index 1, is replaced in place and takes the caller's spelling. The
    // duplicate at index 2 stays, and an unknown name goes to the end.
    list.SetProperty("PORT", "9");
    list.SetProperty("New", "x");
    EXPECT_EQ(list.Join(), "Host=a;PORT=9;port=2;New=x");
}

TEST(PropertyList, AddPropertyFormatsByType)
{
    CPropertyList list;
    list.AddProperty("i", -5);
    list.AddProperty("big", int64_t{5000000000});
    list.AddProperty("d", 1.5);
    list.AddProperty("t", "text");
    list.AddProperty("s", std::string("a=b"));
    EXPECT_EQ(static_cast<const Items&>(list), (Items{"i=-5", "big=5000000000", "d=1.500000", "t=text", "s=a=b"}));
}

TEST(PropertyList, ParseJoinsLoneEqualsWithItsNeighbours)
{
    // With a blank as separator, "a = 1" falls into three items that the lone '=' joins again;
    // with ';' the text "b = 2" is one item and keeps its blanks.
    struct Case { const char* text; char separator; Items expected; } cases[] = {
        {"a = 1 b = 2", ' ', {"a=1", "b=2"}},
        {"a=1;b = 2", ';', {"a=1", "b = 2"}},
        {"x;=;y;z", ';', {"x=y", "z"}},
        {"", ';', {}},
    };
    for (const auto& c : cases) {
        CPropertyList list;
        list.SetSeparator(c.separator);
        list.Parse(c.text);
        EXPECT_EQ(static_cast<const Items&>(list), c.expected) << c.text;
    }
    // A lone '=' needs an item on both sides. A refused text leaves the earlier items alone.
    for (const char* bad : {"= a", "a =", "="}) {
        CPropertyList list;
        list.SetSeparator(' ');
        list.Add("kept");
        EXPECT_THROW(list.Parse(bad), std::invalid_argument) << bad;
        EXPECT_EQ(static_cast<const Items&>(list), Items{"kept"});
    }
}
