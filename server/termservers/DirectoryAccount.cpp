#include "DirectoryAccount.h"

#include "DataTable.h"
#include "ScrambledPassword.h"
#include "StringEx.h"

DirectoryAccount ChooseDirectoryAccount(const CDataTable& accounts, const std::string& domain)
{
    DirectoryAccount account{domain, "", "", ""};
    if (accounts.GetRowCount() == 0) return account;
    int64_t chosen = 0;
    for (int64_t row = 0; row < accounts.GetRowCount() && !domain.empty(); ++row)
        if (EqualNoCase(accounts.GetString(row, "Domain"), domain))
        {
            chosen = row;
            break;
        }
    account.logonDomain = accounts.GetString(chosen, "Domain");
    account.user = accounts.GetString(chosen, "Username");
    CScrambledPassword scrambled;
    scrambled.SetScrambled(accounts.GetString(chosen, "Password"));
    account.password = scrambled.GetPlain();
    if (domain.empty()) account.domain = account.logonDomain;
    return account;
}
