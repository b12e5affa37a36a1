// Group values a terminal inherits are kept between boots; every change to a group's values or to
// the tree is seen by the next configuration built.
#include "ConfigurationFixture.h"
#include "StoredProcedures.h"
#include "TerminalConfiguration.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace {

class BootGroupInheritance : public ConfigurationFixture
{
protected:
    void SetUp() override
    {
        ConfigurationFixture::SetUp();
        // Groups 50, 60 and 70 under the root, each imposing its own Domain; terminal 300 in group 50.
        Exec("Insert into Tree (TerminalId, ParentId) values (50, 0), (60, 0), (70, 0), (300, 50)");
        Exec("Insert into Terminals (TerminalId, Attribute, Value, UseGroupValue) values "
             "(50, 'Type', 'Group', 0), (50, 'Domain', 'east', 1), (60, 'Type', 'Group', 0), (60, 'Domain', 'west', 1), "
             "(70, 'Type', 'Group', 0), (70, 'Domain', 'north', 1), "
             "(300, 'Name', 'T300', 0), (300, 'Model', 'VX100', 0), (300, 'Domain', 'own', 0)");
        RebuildTrees();
    }
    // What the server does on a change row of the tree.
    void RebuildTrees() { GetServerGroupTrees().Rebuild(Select("select * from tree"), CDataTable(), CDataTable()); }

    // The DOMAIN line of terminal 300's configuration, as a boot builds it.
    std::string DomainLine()
    {
        CDataTable properties;
        CStoredProcedures().GetTerminalProperties(config, 300, nullptr, properties);
        CStringArrayEx lines;
        EXPECT_TRUE(BuildTerminalConfiguration(server, 300, properties, CDataTable(), lines, true));
        const auto found =
            std::find_if(lines.begin(), lines.end(), [](const std::string& line) { return line.rfind("DOMAIN=", 0) == 0; });
        return found == lines.end() ? "" : *found;
    }
};

TEST_F(BootGroupInheritance, EachChangeIsSeenByTheNextConfiguration)
{
    struct Case
    {
        const char* what;
        std::vector<std::string> statements;
        const char* domain;
    };
    const Case cases[] = {
        {"the group's value changes", {"Update Terminals set Value='east2' where TerminalId=50 and Attribute='Domain'"},
         "DOMAIN='east2'"},
        {"the terminal moves to another group", {"Update Tree set ParentId=60 where TerminalId=300"}, "DOMAIN='west'"},
        // The group nearest the root imposes last and wins.
        {"its group is moved under another group", {"Update Tree set ParentId=70 where TerminalId=60"},
         "DOMAIN='north'"},
        {"a group above stops imposing", {"Update Terminals set UseGroupValue=0 where TerminalId=70"}, "DOMAIN='west'"},
        {"a group above imposes again", {"Update Terminals set UseGroupValue=1 where TerminalId=70"}, "DOMAIN='north'"},
        {"the group above is deleted",
         {"Update Tree set ParentId=0 where TerminalId=60", "Delete from Tree where TerminalId=70",
          "Delete from Terminals where TerminalId=70"},
         "DOMAIN='west'"},
        {"the group's values are deleted", {"Delete from Terminals where TerminalId=60"},
         "DOMAIN='own'"},
        {"a group value is added", {"Insert into Terminals (TerminalId, Attribute, Value, UseGroupValue) values (60, "
                                    "'Domain', 'south', 1)"},
         "DOMAIN='south'"},
    };
    ASSERT_EQ(DomainLine(), "DOMAIN='east'");
    ASSERT_EQ(DomainLine(), "DOMAIN='east'") << "kept";
    for (const Case& c : cases)
    {
        for (const std::string& statement : c.statements) Exec(statement);
        RebuildTrees();
        EXPECT_EQ(DomainLine(), c.domain) << c.what;
        EXPECT_EQ(DomainLine(), c.domain) << c.what << ", built again";
    }
}

}  // namespace
