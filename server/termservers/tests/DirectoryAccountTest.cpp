/*
 * Checks which stored account ChooseDirectoryAccount picks for a requested domain, and which
 * domain it reports back, with the stored rows passed in as a table.
 */
#include <gtest/gtest.h>

#include "DirectoryAccount.h"
#include "StoredAccounts.h"

namespace
{
TEST(DirectoryAccount, OnlyTheDomainsOwnAccountElseNone)
{
    // Two rows name the same domain in different case, so asking for Plant shows both that case is
    // ignored and that the earlier row wins.
    const CDataTable accounts = StoredAccounts({{"", "local", "p0"}, {"PLANT", "reader", "p1"}, {"plant", "other", "p2"}});
    const struct
    {
        const char* asked;
        const char* listed;
        const char* logonDomain;
        const char* user;
        const char* password;
    } cases[] = {
        {"Plant", "Plant", "PLANT", "reader", "p1"},
        // A domain no stored server belongs to is read anonymously.
        {"OFFICE", "OFFICE", "", "", ""},
        {"", "", "", "", ""},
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
    // With a single stored row, an empty request resolves to that row's domain, unlike with the
    // three-row table above.
    const DirectoryAccount own = ChooseDirectoryAccount(StoredAccounts({{"PLANT", "reader", "p1"}}), "");
    EXPECT_EQ(own.domain, "PLANT");
    EXPECT_EQ(own.user, "reader");
    const DirectoryAccount none = ChooseDirectoryAccount(StoredAccounts({}), "PLANT");
    EXPECT_EQ(none.domain, "PLANT");
    EXPECT_EQ(none.user, "");
}
}  // namespace
