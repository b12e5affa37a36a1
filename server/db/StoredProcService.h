#pragma once
// The stored-procedure service that Tcl scripts reach through "StoredProc". The server's stored
// procedures install theirs at start; until then every procedure name is unknown.
#include <cstdint>
#include <memory>
#include <string>

class CDataTable;

class CStoredProcService
{
public:
    virtual ~CStoredProcService() = default;

    // Runs the named procedure (name compared without regard to case) on the configuration
    // database thread with the input table, filling the output table, with the given user's name
    // and rights; a procedure whose right is missing answers "Access Denied" in the output table.
    // An unknown name leaves the output table as it is. Always true.
    virtual bool Execute(const std::string& name, CDataTable& input, CDataTable& output, const std::string& userName,
                         int64_t rightsMask) = 0;
};

// The installed service, or the default that knows no procedure.
CStoredProcService& GetStoredProcService();
// Null puts the default back.
void SetStoredProcService(std::unique_ptr<CStoredProcService> service);
