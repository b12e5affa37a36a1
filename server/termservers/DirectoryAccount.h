#pragma once
// The account a domain's directory is read with, chosen from the stored terminal-server rows
// (columns Domain, Username and the scrambled Password, rows with a user name only): the first row
// of that very domain, else none (the directory is read anonymously), so that no stored password
// goes to a host that a caller names. An empty domain asks for the first row's own domain.
#include <string>

class CDataTable;

struct DirectoryAccount
{
    // The domain whose servers are listed.
    std::string domain;
    std::string logonDomain;
    std::string user;
    std::string password;
};

DirectoryAccount ChooseDirectoryAccount(const CDataTable& accounts, const std::string& domain);
