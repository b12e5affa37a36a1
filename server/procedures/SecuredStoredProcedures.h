#pragma once
// The dispatcher of the named stored procedures: finds a procedure by its name, reads its
// arguments, checks the acting identity's rights and runs the body. Without a run-as identity the
// rights are those of the caller of the current request (the account the RPC layer authenticated).
#include "StoredProcedures.h"

#include <cstdint>
#include <string>

class CBrevaneSecurity;

class CSecuredStoredProcedures : public CStoredProcedures
{
public:
    explicit CSecuredStoredProcedures(CBrevaneSecurity& security);
    CSecuredStoredProcedures();

    // Procedures run as this user with this mask (a script's own identity). Set at most once,
    // before Execute.
    void SetRunAs(int64_t mask, std::string userName);
    // The scheduler's identity: user "system" with every right. Only under it does an acting
    // user named in a "Direct" procedure's input count.
    void SetRunAsScheduler();

    // The acting rights mask; without a run-as identity the caller's name also goes to `userName`
    // when one is given and security groups are on.
    int64_t GetPermissions(std::string* userName = nullptr);
    // True when the acting identity holds every bit of `required`; the acting user's name goes to
    // `userName` as for GetPermissions (a run-as identity always writes its user).
    bool HasPermission(int64_t required, std::string* userName = nullptr);
    // The acting user of a "Direct" procedure that names one in its input: that name under the
    // scheduler; otherwise the run-as user, else the authenticated caller, never the input.
    std::string ActingUserFromInput(const std::string& named) const;

    // Runs the procedure whose name equals `name` without regard to case; an unknown name does
    // nothing. Always true. A column or row of the input that a procedure needs and the table
    // lacks raises std::invalid_argument before any body runs; each caller reports it its own way.
    bool Execute(CDBThread& db, const std::string& name, CDataTable& input, CDataTable& output);

private:
    CBrevaneSecurity& m_security;
    bool m_runAs = false;
    bool m_scheduler = false;
    std::string m_runAsUser;
    int64_t m_runAsMask = 0;
};
