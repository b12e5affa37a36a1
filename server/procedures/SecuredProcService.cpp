/*
 * Runs each script call through a fresh dispatcher that gets the script's user and mask before
 * Execute, so no identity carries over between calls.
 */
#include "SecuredProcService.h"

#include "SecuredStoredProcedures.h"

#include <memory>

bool CSecuredProcService::Execute(const std::string& name, CDataTable& input, CDataTable& output,
                                  const std::string& userName, int64_t rightsMask)
{
    CSecuredStoredProcedures procedures;
    procedures.SetRunAs(rightsMask, userName);
    return procedures.Execute(m_db, name, input, output);
}

void InstallStoredProcedures(CDBThread& db) { SetStoredProcService(std::make_unique<CSecuredProcService>(db)); }
