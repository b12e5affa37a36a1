#include "ProcedureRights.h"
#include "ProceduresFixture.h"

#include <crypt.h>

namespace {

// A private "brevane" PAM service that checks a password file of this test's own.
class CredentialsTest : public ProceduresFixture
{
protected:
    void SetUp() override
    {
        ProceduresFixture::SetUp();
        const auto hash = [](const char* password) {
            crypt_data data{};
            const char* hashed = crypt_r(password, "$6$brevanetest$", &data);
            return std::string(hashed ? hashed : "*");
        };
        std::ofstream(folder.File("passwords")) << "alice:" << hash("alice-pw") << "\n"
                                                << "CORP\\bob:" << hash("bob-pw") << "\n";
        std::ofstream(folder.File("brevane")) << "auth required pam_pwdfile.so pwdfile=" << folder.File("passwords")
                                              << " nodelay\naccount required pam_permit.so\n";
        UseSettings("EnableSecurityGroups=1\nPamConfigDir=" + folder.File("") + "\n");
    }

    std::vector<std::string> Check(const Lines& rows, const Account& account = kAdmin)
    {
        const CDataTable output = RunAs(account, "ValidateWindowsCredentials", TextTable(rows));
        std::vector<std::string> answer;
        for (int64_t row = 0; row < output.GetRowCount(); ++row)
            answer.push_back(output.GetString(row, "Result") + "|" + output.GetString(row, "Error"));
        return answer;
    }
};

TEST_F(CredentialsTest, EachRowIsCheckedInOrder)
{
    EXPECT_EQ(Check({"domain|user|password", "|alice|alice-pw", "|alice|wrong-pw", "CORP|bob|bob-pw",
                     "|bob|bob-pw", "OTHER|alice|alice-pw"}),
              (std::vector<std::string>{"valid|", "invalid|52e", "valid|", "invalid|52e", "invalid|52e"}));
    const std::string log = LogText();
    EXPECT_NE(log.find("admin"), std::string::npos);
    EXPECT_EQ(log.find("wrong-pw"), std::string::npos);
    EXPECT_EQ(log.find("alice-pw"), std::string::npos);
}

TEST_F(CredentialsTest, OversizedOrNulFieldsNeverReachPam)
{
    // Each row would pass but for its one bad field.
    CDataTable input = TextTable({"domain|user|password", "|alice|alice-pw", "|alice|alice-pw", "|alice|alice-pw"});
    input.SetString(0, "password", "alice-pw" + std::string(1020, '\0'));
    input.SetString(1, "user", std::string("alice\0", 6));
    input.SetString(2, "domain", std::string(1025, 'd'));
    const CDataTable output = RunAs(kAdmin, "ValidateWindowsCredentials", input);
    ASSERT_EQ(output.GetRowCount(), 3);
    for (int64_t row = 0; row < 3; ++row) {
        EXPECT_EQ(output.GetString(row, "Result"), "invalid");
        EXPECT_EQ(output.GetString(row, "Error"), "52e");
    }
}

TEST_F(CredentialsTest, AnAuthenticationServiceThatCannotRunIsNotAWrongPassword)
{
    std::filesystem::create_directories(folder.File("broken"));
    std::ofstream(folder.File("broken/brevane")) << "auth required pam_no_such_module.so\n"
                                                    "account required pam_permit.so\n";
    UseSettings("EnableSecurityGroups=1\nPamConfigDir=" + folder.File("broken/") + "\n");
    EXPECT_EQ(Check({"domain|user|password", "|alice|alice-pw"}), std::vector<std::string>{"invalid|51f"});
}

TEST_F(CredentialsTest, OnlyCallersWhoStoreCredentialsMayCheckThem)
{
    EXPECT_EQ(Check({"domain|user|password", "|alice|alice-pw", "|alice|wrong"}, kReader),
              (std::vector<std::string>{"invalid|Access Denied", "invalid|Access Denied"}));
    for (const int64_t right : {kRightAdminister, kRightCreateUsers, kRightEditUsers, kRightCreateTerminalServers,
                                kRightEditTerminalServers}) {
        CSecuredStoredProcedures procedures(security);
        procedures.SetRunAs(right, "editor");
        CDataTable input = TextTable({"domain|user|password", "|alice|alice-pw"});
        CDataTable output;
        procedures.Execute(thread, "ValidateWindowsCredentials", input, output);
        EXPECT_EQ(output.GetString(0, "Result"), "valid") << right;
    }
}

}  // namespace
