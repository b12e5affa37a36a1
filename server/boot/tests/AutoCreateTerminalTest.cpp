/*
 * Checks how AutoCreateTerminal copies the template terminal into a new record and how
 * FirstFreeAutoCreateName picks the number behind the mask. The fixture empties the seeded tables,
 * so each test decides which template, mask and taken names exist. The last test creates terminals
 * from many threads at once to show that no name is given twice.
 */
#include "AutoCreateTerminal.h"
#include "ConfigDatabase.h"

#include <gtest/gtest.h>

#include <set>
#include <thread>

namespace {

class AutoCreate : public ConfigDatabase
{
protected:
    void SetUp() override
    {
        // The base class seeds the database first; the deletions must follow it, or seeded
        // terminals would upset the counts and the free numbers.
        ConfigDatabase::SetUp();
        Exec("Delete from BrevaneConfig");
        Exec("Delete from Terminals");
        Exec("Delete from Tree");
    }
    // The template terminal, in group 100 of the tree.
    void AddTemplate(bool inTree = true)
    {
        AddTerminal(1, "Default", "00:00:00:00:00:00");
        Exec("Insert into Terminals (TerminalId, Attribute, Value) values (1, 'Model', 'T10'), (1, 'Location', 'Hall')");
        if (inTree) Exec("Insert into Tree (TerminalId, ParentId) values (1, 100)");
    }
    std::string Create(const std::string& mac, int64_t* id = nullptr)
    {
        return AutoCreateTerminal(config, mac, "T10", id);
    }
    std::string NameOf(int64_t id)
    {
        return Value("Select Value from Terminals where Attribute='Name' and TerminalId=" + std::to_string(id));
    }
};

TEST_F(AutoCreate, CopiesTheTemplateUnderTheFirstFreeNameOfTheMask)
{
    // BrevaneConfig has no row here, so the names below show that "Auto" is the mask when none is
    // configured.
    AddTemplate();
    int64_t id = -1;
    EXPECT_EQ(Create("00:1a:00:00:00:01", &id), "Auto0");
    // Id 1 belongs to the template, so a new terminal must lie above it.
    ASSERT_GT(id, 1);
    EXPECT_EQ(NameOf(id), "Auto0");
    EXPECT_EQ(Value("Select Value from Terminals where Attribute='MAC' and TerminalId=" + std::to_string(id)),
              "00:1a:00:00:00:01");
    EXPECT_EQ(Value("Select Value from Terminals where Attribute='Location' and TerminalId=" + std::to_string(id)),
              "Hall");
    EXPECT_EQ(Value("Select ParentId from Tree where TerminalId=" + std::to_string(id)), "100");
    EXPECT_EQ(Create("00:1a:00:00:00:02"), "Auto1");
}

TEST_F(AutoCreate, GapsAreFilledFirstAndOnlyExactNumbersCount)
{
    AddTemplate();
    Exec("Insert into BrevaneConfig (AutoCreateMask) values ('Line')");
    // Only Line0 and Line2 count as taken. The leading zero, the other case and the trailing
    // letter of the next three names leave 1 free, so the first terminal fills the gap and the
    // second goes on to 3.
    AddTerminal(10, "Line0", "m0");
    AddTerminal(12, "Line2", "m2");
    AddTerminal(13, "Line01", "m3");
    AddTerminal(14, "line1", "m4");
    AddTerminal(15, "Line1x", "m5");
    EXPECT_EQ(Create("00:1a:00:00:00:01"), "Line1");
    EXPECT_EQ(Create("00:1a:00:00:00:02"), "Line3");

    // Signs, blanks and leading zeros do not make a number taken. The twenty-digit name is too
    // large for 64 bits and must neither fail the search nor block a small number.
    const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
        {{}, "M0"},
        {{"M0", "M1", "M3"}, "M2"},
        {{"M00", "M-1", "M+0", "M 0", "m0"}, "M0"},
        {{"M0", "M1", "M99999999999999999999"}, "M2"},
    };
    for (const auto& [names, expected] : cases) EXPECT_EQ(FirstFreeAutoCreateName("M", names), expected);
    // With an empty mask the bare names "0" and "1" are taken, while "x2" is not a number, so 2 is
    // free.
    EXPECT_EQ(FirstFreeAutoCreateName("", {"0", "1", "x2"}), "2");
}

TEST_F(AutoCreate, AnEmptyMaskGivesBareNumbers)
{
    AddTemplate();
    Exec("Insert into BrevaneConfig (AutoCreateMask) values ('')");
    EXPECT_EQ(Create("00:1a:00:00:00:01"), "0");
    EXPECT_EQ(Create("00:1a:00:00:00:02"), "1");
}

TEST_F(AutoCreate, NothingIsCreatedWithoutAUsableTemplate)
{
    // A value no creation would give, to show that a failed call leaves the caller's id alone.
    int64_t id = -7;
    EXPECT_EQ(Create("00:1a:00:00:00:01", &id), "");
    EXPECT_EQ(id, -7);
    EXPECT_EQ(Value("Select count(*) from Terminals"), "0");

    // A template outside the tree does not serve either. The count of one terminal afterwards
    // shows that no partial copy stays behind.
    AddTemplate(false);
    EXPECT_EQ(Create("00:1a:00:00:00:01", &id), "");
    EXPECT_EQ(id, -7);
    EXPECT_EQ(Value("Select count(distinct TerminalId) from Terminals"), "1");
}

TEST_F(AutoCreate, TerminalsCreatedAtOnceGetDistinctNames)
{
    AddTemplate();
    constexpr int kTerminals = 20;
    std::vector<std::string> names(kTerminals);
    std::vector<std::thread> threads;
    // Each thread writes its own element of a vector that is already full size, so the names need
    // no lock. The MACs end in 10 to 29 and are all different.
    for (int i = 0; i < kTerminals; ++i)
        threads.emplace_back([&, i] { names[i] = Create("00:1a:00:00:01:" + std::to_string(10 + i)); });
    for (std::thread& thread : threads) thread.join();
    const std::set<std::string> distinct(names.begin(), names.end());
    EXPECT_EQ(distinct.size(), size_t(kTerminals));
    // A single failed creation would leave one empty name, which the count of distinct names alone
    // would not reveal.
    EXPECT_EQ(distinct.count(""), 0u);
    EXPECT_EQ(Value("Select count(distinct Value) from Terminals where Attribute='Name' and Value like 'Auto%'"),
              std::to_string(kTerminals));
}

}  // namespace
