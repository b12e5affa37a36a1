#include "GrpcLog.h"

#include "LogFile.h"

#include <grpc/support/log.h>

#include <mutex>

namespace {
void ToLogFile(gpr_log_func_args* args)
{
    // Errors always, the rest with the start and stop lines.
    if (args->severity == GPR_LOG_SEVERITY_ERROR)
        GetLogFile().LogAlways("gRPC %s:%d: %s\n", args->file, args->line, args->message);
    else
        GetLogFile().Log(LOG_THREADS, "gRPC %s:%d: %s\n", args->file, args->line, args->message);
}
}  // namespace

void SendGrpcLogToLogFile()
{
    static std::once_flag once;
    std::call_once(once, [] { gpr_set_log_function(&ToLogFile); });
}
