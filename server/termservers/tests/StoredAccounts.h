#pragma once
// Stored terminal-server rows as the directory account is chosen from: Domain, Username and the
// scrambled Password of each (domain, user, plain password).
#include <array>
#include <string>
#include <vector>

#include "DataTable.h"
#include "ScrambledPassword.h"

inline CDataTable StoredAccounts(const std::vector<std::array<std::string, 3>>& rows)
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
