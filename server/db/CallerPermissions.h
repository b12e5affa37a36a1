#pragma once
// The rights of the caller of the current request, as every request that needs them asks.
#include <cstdint>
#include <string>

class CBrevaneSecurity;

// The server's one security object, resolving accounts and groups through NSS.
CBrevaneSecurity& GetBrevaneSecurity();

// With security groups switched off (SecurityGroupsSwitch.h) every caller has all rights (and `userName` is left
// as it is). Otherwise the caller's name goes to `userName` when asked for, and the mask is that of
// its groups: 0 when there is no authenticated caller or its groups cannot be read.
int64_t GetCallerPermissions(CBrevaneSecurity& security, std::string* userName = nullptr);

// True when the caller holds every bit of `required`: always with the setting "EnableSecurityGroups"
// at 0 (and `userName` is left as it is). Otherwise false without an authenticated caller; the
// caller's name goes to `userName` when asked for.
bool HasCallerPermission(CBrevaneSecurity& security, int64_t required, std::string* userName = nullptr);
