#include <gtest/gtest.h>

#include <array>

#include "DataTable.h"
#include "DirectoryAccount.h"
#include "ScrambledPassword.h"

namespace
{
CDataTable Accounts(const std::vector<std::array<std::string, 3>>& rows)
{
    CDataTable table;
    for (const char* column : {"Domain", "Username", "Password"}) table.AddColumn(column, 1);
    for (const auto& [domain, user, plain] : rows)
    {
        CScrambledPassword password;
        password.SetPlain(plain);
        const int64_t row = table.AddRows(1);
        table.SetStringAt(row, 0, domain);
        table.SetStringAt(row, 1, user);
        table.SetStringAt(row, 2, password.GetScrambled());
    }
    return table;
}

TEST(DirectoryAccount, TheDomainsOwnAccountElseTheFirst)
{
    const CDataTable accounts = Accounts({{"", "local", "p0"}, {"PLANT", "reader", "p1"}, {"plant", "other", "p2"}});
    const struct
    {
        const char* asked;
        const char* listed;
        const char* logonDomain;
        const char* user;
        const char* password;
    } cases[] = {
        {"Plant", "Plant", "PLANT", "reader", "p1"},
        {"OFFICE", "OFFICE", "", "local", "p0"},
        {"", "", "", "local", "p0"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.asked);
        const DirectoryAccount account = ChooseDirectoryAccount(accounts, c.asked);
        EXPECT_EQ(account.domain, c.listed);
        EXPECT_EQ(account.logonDomain, c.logonDomain);
        EXPECT_EQ(account.user, c.user);
        EXPECT_EQ(account.password, c.password);
    }
    const DirectoryAccount own = ChooseDirectoryAccount(Accounts({{"PLANT", "reader", "p1"}}), "");
    EXPECT_EQ(own.domain, "PLANT");
    const DirectoryAccount none = ChooseDirectoryAccount(Accounts({}), "PLANT");
    EXPECT_EQ(none.domain, "PLANT");
    EXPECT_EQ(none.user, "");
}
}  // namespace
