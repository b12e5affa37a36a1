/*
 * Offers disable, enable and reboot for a terminal server and writes the chosen one as a procedure
 * call in the event table. GetEventTypes supplies the templates, and WriteRow maps the row's
 * EventType to a procedure.
 */
#include "ScheduledTerminalServerEventData.h"

#include "DataTable.h"

void CScheduledTerminalServerEventData::GetEventTypes(CScheduledEventDataArray& list, int64_t objectId, int nodeKind)
{
    const std::pair<const char*, const char*> types[] = {
        {"Disable Terminal Server", "DisableTerminalServer"},
        {"Enable Terminal Server", "EnableTerminalServer"},
        {"Reboot Terminal Server", "RebootTerminalServer"},
    };
    for (const auto& [name, type] : types)
        AddTemplate<CScheduledTerminalServerEventData>(list, name, type, "terminalserver", objectId, nodeKind);
}

void CScheduledTerminalServerEventData::WriteRow(CDataTable& table, int64_t row) const
{
    CScheduledEventData::WriteRow(table, row);
    // Taken from the row once the base class has written it. A type that matches none of the three
    // leaves the row with the base columns alone.
    const std::string type = table.GetString(row, "EventType");
    const CEventParameter user{"user", std::string("Scheduler")};
    if (type == "DisableTerminalServer") WriteEventProcedure(table, row, "DisableTerminalServerDirect", {{"id", ObjectId}, user});
    else if (type == "EnableTerminalServer") WriteEventProcedure(table, row, "EnableTerminalServerDirect", {{"id", ObjectId}, user});
    // The shutdown procedure reads the server's id from its 64-bit column `server`.
    else if (type == "RebootTerminalServer")
        WriteEventProcedure(table, row, "ShutdownServerDirect", {{"server", ObjectId}, {"Reboot", int64_t(1)}, user});
}
