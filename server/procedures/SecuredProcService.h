#pragma once
// The stored-procedure service of the database's scripts ("StoredProc"): each call runs the
// dispatcher with the identity the script runs as.
#include "StoredProcService.h"

class CDBThread;

class CSecuredProcService : public CStoredProcService
{
public:
    explicit CSecuredProcService(CDBThread& db) : m_db(db) {}

    bool Execute(const std::string& name, CDataTable& input, CDataTable& output, const std::string& userName,
                 int64_t rightsMask) override;

private:
    CDBThread& m_db;
};

// Called once at server start, after the configuration database thread runs.
void InstallStoredProcedures(CDBThread& db);
