/*
 * Offers the scheduled actions for a terminal or terminal group and writes the chosen one into the
 * event table. GetEventTypes adds one template per action, and WriteRow later picks the procedure
 * or update by the row's EventType.
 */
#include "ScheduledTerminalEventData.h"

#include "DataTable.h"

void CScheduledTerminalEventData::GetEventTypes(CScheduledEventDataArray& list, int64_t objectId, int nodeKind)
{
    const std::pair<const char*, const char*> types[] = {
        {"Disable Terminal", "DisableTerminal"},
        {"Enable Terminal", "EnableTerminal"},
        {"Reboot Terminal", "RebootTerminal"},
        {"Reset Terminal Sessions", "ResetTerminalSessions"},
        {"Calibrate Touch Screen", "CalibrateTouchScreen"},
    };
    for (const auto& [name, type] : types)
        AddTemplate<CScheduledTerminalEventData>(list, name, type, "terminal", objectId, nodeKind);
}

void CScheduledTerminalEventData::WriteRow(CDataTable& table, int64_t row) const
{
    CScheduledEventData::WriteRow(table, row);
    // Any other node kind keeps just what the base class wrote.
    if (NodeKind != kEventNodeTerminal && NodeKind != kEventNodeTerminalGroup) return;
    const bool group = NodeKind == kEventNodeTerminalGroup;
    // Read from the row after the base call, so the base columns have to be written first.
    const std::string type = table.GetString(row, "EventType");
    const auto exec = [&](const char* command) {
        WriteEventProcedure(table, row, "ExecOnTerminalDirect",
                            {{"id", ObjectId}, {"cmd", std::string(command)}, {"user", std::string("Scheduler")}});
    };
    if (type == "DisableTerminal" || type == "EnableTerminal") {
        const bool disable = type == "DisableTerminal";
        // A group passes the event type itself as the procedure name, so DisableTerminal on group
        // 7 calls DisableTerminal with id 7. A single terminal 7 gets a YES for its TerminalId
        // instead, and EnableTerminal gives NO.
        if (group) WriteEventProcedure(table, row, type, {{"id", ObjectId}});
        else WriteEventDisable(table, row, "Terminals", "TerminalId", ObjectId, disable ? "YES" : "NO");
    } else if (type == "RebootTerminal") {
        exec("reboot -f");
    } else if (type == "ResetTerminalSessions") {
        WriteEventProcedure(table, row, "ResetTerminalSessionsDirect", {{"id", ObjectId}, {"user", std::string("Scheduler")}});
    } else if (type == "CalibrateTouchScreen") {
        exec("/bin/touchcal");
    }
}
