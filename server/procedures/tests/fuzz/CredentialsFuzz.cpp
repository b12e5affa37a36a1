// Credential rows as consoles send them, checked against a private PAM service: one answer per
// row, "valid" only for the one right account and password, and a field with a NUL byte or over
// 1024 bytes answered "invalid" with the logon-failure code.
// Near 500 inputs a second by nature (about 1,000 on an idle core, a few hundred on a loaded
// machine): each input is a whole PAM conversation, in which PAM reads the service file, loads
// and unloads its modules and the module reads the password file; the service is written once.
#include "DataTable.h"
#include "FuzzCheck.h"
#include "ScratchDir.h"
#include "StoredProcedures.h"
#include "platform/Settings.h"

#include <crypt.h>

#include <fstream>
#include <string>
#include <string_view>
#include <vector>

namespace {

struct PamService
{
    PamService()
    {
        crypt_data data{};
        const char* hashed = crypt_r("alice-pw", "$6$brevanefuzz$", &data);
        std::ofstream(folder.File("passwords")) << "CORP\\alice:" << (hashed ? hashed : "*") << "\n";
        std::ofstream(folder.File("brevane")) << "auth required pam_pwdfile.so pwdfile=" << folder.File("passwords")
                                              << " nodelay\naccount required pam_permit.so\n";
        std::ofstream(folder.File("brevane.conf")) << "[Corviskline]\nPamConfigDir=" << folder.File("") << "\n";
        SetSettingsPath(folder.File("brevane.conf"));
    }
    CScratchDir folder;
};

bool Acceptable(const std::string& field) { return field.size() <= 1024 && field.find('\0') == std::string::npos; }

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static PamService service;
    // Fields separated by '\n': domain, user, password.
    std::vector<std::string> fields(3);
    const std::string_view text(reinterpret_cast<const char*>(data), std::min<size_t>(size, 4096));
    size_t field = 0;
    for (const char c : text) {
        if (c == '\n' && field < 2) ++field;
        else fields[field] += c;
    }
    CDataTable input;
    for (const char* name : {"domain", "user", "password"}) input.AddColumn(name, 1);
    input.AddRows(1);
    input.SetString(0, "domain", fields[0]);
    input.SetString(0, "user", fields[1]);
    input.SetString(0, "password", fields[2]);

    CStoredProcedures procedures;
    CDataTable output;
    procedures.ValidateWindowsCredentials(input, output, "fuzz");
    FUZZ_CHECK(output.GetRowCount() == 1);
    const std::string result = output.GetString(0, "Result");
    // The fields as the table holds them; the account is "domain\user", or the user alone.
    const std::string domain = input.GetString(0, "domain");
    const std::string user = input.GetString(0, "user");
    const std::string password = input.GetString(0, "password");
    const bool acceptable = Acceptable(domain) && Acceptable(user) && Acceptable(password);
    const std::string account = domain.empty() ? user : domain + "\\" + user;
    FUZZ_CHECK((result == "valid") == (acceptable && account == "CORP\\alice" && password == "alice-pw"));
    if (!acceptable) FUZZ_CHECK(output.GetString(0, "Error") == "52e");
    return 0;
}
