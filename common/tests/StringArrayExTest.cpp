/*
 * Checks a string list that splits text at a separator, joins it again and can refuse duplicates.
 * The separator and the duplicate policy belong to the list and steer later calls, so tests set
 * them before filling it. Comparisons go through the underlying vector, which leaves those two
 * settings out.
 */
#include "StringArrayEx.h"

#include <gtest/gtest.h>

using Items = std::vector<std::string>;

TEST(StringArrayEx, SplitsPlainAndQuoted)
{
    // A separator ends an item, so "x;" gives one item and ";" one empty item, while empty text
    // gives none. Without duplicates the empty item of "a; b;;c" is dropped as well. A quote
    // shields separators only at the start of an item, and an unclosed one shields the rest of the
    // text. In "'a'b;c" the second quote ends the shielding but stays in the text, giving "a'b".
    struct Case { const char* text; char separator; bool quoted; bool duplicates; Items expected; } cases[] = {
        {"a; b;;c", ';', false, true, {"a", "b", "", "c"}},
        {"a; b;;c", ';', false, false, {"a", "b", "c"}},
        {"", ';', false, true, {}},
        {"x;", ';', false, true, {"x"}},
        {";", ';', false, true, {""}},
        {"  x  ", ';', false, true, {"x"}},
        {"a;a;b", ';', false, false, {"a", "b"}},
        {"a,b", ',', false, true, {"a", "b"}},
        {"'a;b'; x", ';', true, true, {"a;b", "x"}},
        {"  \"a;b\" ;x", ';', true, true, {"a;b", "x"}},
        {"ab'c;d'", ';', true, true, {"ab'c", "d'"}},
        {"'open;rest", ';', true, true, {"open;rest"}},
        {"'a'b;c", ';', true, true, {"a'b", "c"}},
        {"\"x\",\"y, z\",3", ',', true, true, {"x", "y, z", "3"}},
        {"'a;b'; x", ';', false, true, {"'a", "b'", "x"}},
    };
    for (const auto& c : cases) {
        CStringArrayEx list;
        list.SetSeparator(c.separator);
        list.SetAllowDuplicates(c.duplicates);
        if (c.quoted)
            list.SplitQuoted(c.text);
        else
            list.Split(c.text);
        EXPECT_EQ(static_cast<const Items&>(list), c.expected) << c.text;
    }
}

TEST(StringArrayEx, JoinsWithTheSeparatorBetweenItems)
{
    EXPECT_EQ(CStringArrayEx().Join(), "");
    EXPECT_EQ(CStringArrayEx(Items{"one"}, ';').Join(), "one");
    EXPECT_EQ(CStringArrayEx(Items{"a", "", "c"}, ';').Join(), "a;;c");
    EXPECT_EQ(CStringArrayEx("a\nb", '\n').Join(), "a\nb");
}

TEST(StringArrayEx, AddFindAndRemoveFollowTheDuplicatePolicy)
{
    CStringArrayEx list;
    EXPECT_EQ(list.Add("x"), 0);
    EXPECT_EQ(list.Add("x"), 1);
    list.SetAllowDuplicates(false);
    // With duplicates refused, Add returns the index of the first equal item, here 0, and the list
    // keeps its length.
    EXPECT_EQ(list.Add("x"), 0);
    EXPECT_EQ(list.Add("Y"), 2);
    EXPECT_EQ(list.Find("y"), -1);
    EXPECT_EQ(list.FindNoCase("y"), 2);
    EXPECT_EQ(list.Find("x"), 0);

    list.Add("x");
    // push_back goes past the policy, so the list becomes x, x, Y, z, x, Y. RemoveDuplicates then
    // keeps the first of each in order.
    list.push_back("z");
    list.push_back("x");
    list.push_back("Y");
    list.RemoveDuplicates();
    EXPECT_EQ(static_cast<const Items&>(list), (Items{"x", "Y", "z"}));
    list.Remove("Y");
    list.Remove("absent");
    EXPECT_EQ(static_cast<const Items&>(list), (Items{"x", "z"}));
}

TEST(StringArrayEx, AssignmentKeepsTheTargetsDuplicatePolicy)
{
    CStringArrayEx source("a,b", ',');
    CStringArrayEx target;
    target.SetAllowDuplicates(false);
    // Assignment takes over items and separator but not the policy, whereas the copy constructor
    // below takes the policy too.
    target = source;
    EXPECT_EQ(target.GetSeparator(), ',');
    EXPECT_FALSE(target.AllowsDuplicates());
    EXPECT_EQ(target.Join(), "a,b");

    CStringArrayEx copy(target);
    EXPECT_FALSE(copy.AllowsDuplicates());

    target = Items{"z"};
    EXPECT_EQ(target.GetSeparator(), ',');
    EXPECT_EQ(target.Join(), "z");
}

TEST(StringArrayEx, VariantFormRefillsThroughAdd)
{
    CStringArrayEx list;
    EXPECT_TRUE(list.GetAsVariant().empty());
    list.Add("old");
    list.SetAllowDuplicates(false);
    list.SetFromVariant({"a", "b", "a"});
    EXPECT_EQ(list.GetAsVariant(), (Items{"a", "b"}));
    list.SetFromVariant({});
    EXPECT_TRUE(list.empty());
    list.SetAllowDuplicates(true);
    list.Add("x");
    // The list is its own source here, so clearing it before the items are taken would leave
    // nothing to add.
    list.SetFromVariant(list);
    EXPECT_EQ(list.GetAsVariant(), (Items{"x"}));
}
