/*
 * Checks account names and passwords through PAM and reports the outcome as Windows-style error
 * numbers. ValidateWindowsCredentials writes one output row per input row, in the same order, and
 * calls CheckWindowsLogon for the check itself, which tests the fields, asks PAM and maps its
 * status.
 */
#include "StoredProcedures.h"

#include "DataTable.h"
#include "LogFile.h"
#include "PamCheck.h"
#include "platform/Settings.h"

#include <security/pam_appl.h>

#include <cstdio>
#include <cstring>

namespace {

constexpr int kLogonFailure = 1326;
constexpr int kAccountExpired = 1793;
constexpr int kPasswordMustChange = 1907;
constexpr int kNoLogonService = 1311;
constexpr size_t kMaxCredentialField = 1024;

// A wrong password, an unknown user and too many tries share one code, so the result does not tell
// them apart. Statuses not listed count as a missing logon service.
int LogonErrorOf(int pamStatus)
{
    switch (pamStatus) {
    case PAM_SUCCESS: return 0;
    case PAM_AUTH_ERR:
    case PAM_USER_UNKNOWN:
    case PAM_PERM_DENIED:
    case PAM_MAXTRIES:
    case PAM_CRED_INSUFFICIENT: return kLogonFailure;
    case PAM_ACCT_EXPIRED: return kAccountExpired;
    case PAM_NEW_AUTHTOK_REQD:
    case PAM_AUTHTOK_EXPIRED: return kPasswordMustChange;
    default: return kNoLogonService;
    }
}

bool Acceptable(const std::string& field)
{
    // 1024 bytes pass, 1025 do not. PAM works with C strings, where a NUL would cut the field
    // short.
    return field.size() <= kMaxCredentialField && field.find('\0') == std::string::npos;
}

// Overwrites a password before its memory is given back.
void Wipe(std::string& secret)
{
    // A plain memset could be optimised away here. It must run before clear(), which sets the size
    // to 0.
    explicit_bzero(secret.data(), secret.size());
    secret.clear();
}

}  // namespace

int CStoredProcedures::CheckWindowsLogon(const std::string& domain, const std::string& user,
                                         const std::string& password, std::string& error)
{
    if (!Acceptable(domain) || !Acceptable(user) || !Acceptable(password)) {
        error = "a field holds a NUL byte or more than 1024 bytes";
        return kLogonFailure;
    }
    std::string account;
    const int status = PamCheck(domain.empty() ? user : domain + "\\" + user, password,
                                GetSettingString("PamConfigDir", ""), "", account, error);
    return LogonErrorOf(status);
}

void CStoredProcedures::ValidateWindowsCredentials(const CDataTable& input, CDataTable& output,
                                                   const std::string& userName)
{
    output.Clear();
    const int64_t result = output.AddColumn("Result", 1);
    const int64_t reason = output.AddColumn("Error", 1);
    for (int64_t row = 0; row < input.GetRowCount(); ++row) {
        const std::string domain = input.GetString(row, "domain");
        const std::string user = input.GetString(row, "user");
        std::string password = input.GetString(row, "password");
        std::string error;
        const int code = CheckWindowsLogon(domain, user, password, error);
        Wipe(password);
        const int64_t out = output.AddRows(1);
        output.SetStringAt(out, result, code == 0 ? "valid" : "invalid");
        if (code == 0) continue;
        char hex[16];
        // The code is written in hex without a prefix: 1326 becomes "52e".
        std::snprintf(hex, sizeof hex, "%x", unsigned(code));
        output.SetStringAt(out, reason, hex);
        GetLogFile().LogAlways("Windows credentials of '%s\\%s' checked for %s: refused, %d (%s)\n", domain.c_str(),
                               user.c_str(), userName.c_str(), code, error.c_str());
    }
}
