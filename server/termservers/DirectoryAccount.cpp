#include "DirectoryAccount.h"

#include "DataTable.h"
#include "ScrambledPassword.h"
#include "StringEx.h"

DirectoryAccount ChooseDirectoryAccount(const CDataTable& accounts, const std::string& domain)
{
    DirectoryAccount account{domain, "", "", ""};
    if (account.domain.empty() && accounts.GetRowCount() > 0) account.domain = accounts.GetString(0, "Domain");
    if (account.domain.empty()) return account;
    for (int64_t row = 0; row < accounts.GetRowCount(); ++row) {
        if (!EqualNoCase(accounts.GetString(row, "Domain"), account.domain)) continue;
        account.logonDomain = accounts.GetString(row, "Domain");
        account.user = accounts.GetString(row, "Username");
        CScrambledPassword scrambled;
        scrambled.SetScrambled(accounts.GetString(row, "Password"));
        account.password = scrambled.GetPlain();
        break;
    }
    return account;
}
