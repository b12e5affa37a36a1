#pragma once
// How the scheduler runs an event's stored procedure, so that a test can stand in for it.
#include <cstdint>
#include <memory>
#include <string>

class CDataTable;
class CDBThread;

// Who a scheduled event runs as.
struct ScheduledRunAs
{
    std::string userName;
    int64_t rightsMask = 0;
    // The server's own identity, user "system" with every right, for rows of no known writer.
    bool server = false;
};

class IScheduledProcedureRunner
{
public:
    virtual ~IScheduledProcedureRunner() = default;
    // Runs the named procedure with the input and answers its output table; may throw.
    virtual CDataTable Run(CDBThread& database, const std::string& name, CDataTable& input,
                           const ScheduledRunAs& runAs) = 0;
};

// The stored-procedure dispatcher with the run-as identity set.
std::unique_ptr<IScheduledProcedureRunner> MakeScheduledProcedureRunner();
