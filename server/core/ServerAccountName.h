#pragma once
// The name of the account the server runs under.
#include <string>

// Empty when the account has no name.
std::string ServerAccountName();
