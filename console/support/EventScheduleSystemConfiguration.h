#pragma once
// Every `ScheduledEvents` row of the server, with the names of the objects they belong to, each
// asked of the server once.
#include "EventScheduleConfiguration.h"

class CEventScheduleSystemConfiguration : public CEventScheduleConfiguration
{
public:
    CEventScheduleSystemConfiguration() : CEventScheduleConfiguration("system") {}
    void LoadAll();
    std::string GetObjectName(int64_t row) override;

    CDataTable TerminalNames;
    CDataTable TerminalServerNames;
    CDataTable UserNames;
    CDataTable TerminalServerGroupNames;
};
