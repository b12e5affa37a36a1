#pragma once
// What a report run needs of the server: the install folder (its "ReportTemplates/" and
// "Reports/"), the history database thread and the clock. The server core sets it at start.
#include <ctime>
#include <functional>
#include <string>

class CDBThread;

struct ReportEnvironment
{
    // Ends with '/'.
    std::string installDirectory;
    // Null: history items fail.
    CDBThread* history = nullptr;
    // time(nullptr) when unset.
    std::function<time_t()> clock;
};

void SetReportEnvironment(ReportEnvironment environment);
ReportEnvironment GetReportEnvironment();
