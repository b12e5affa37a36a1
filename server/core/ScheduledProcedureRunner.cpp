#include "ScheduledProcedureRunner.h"

#include "DataTable.h"
#include "SecuredStoredProcedures.h"

namespace {

class CDispatcherRunner final : public IScheduledProcedureRunner
{
public:
    CDataTable Run(CDBThread& database, const std::string& name, CDataTable& input, const ScheduledRunAs& runAs) override
    {
        CSecuredStoredProcedures procedures;
        if (runAs.server) procedures.SetRunAsScheduler();
        else procedures.SetRunAs(runAs.rightsMask, runAs.userName);
        CDataTable output;
        procedures.Execute(database, name, input, output);
        return output;
    }
};

}  // namespace

std::unique_ptr<IScheduledProcedureRunner> MakeScheduledProcedureRunner() { return std::make_unique<CDispatcherRunner>(); }
