/*
 * Turns a scheduled terminal action into the call its table row carries; Clone keeps the derived
 * type, so copies write rows the same way.
 */
#pragma once
// Events of a terminal or terminal group.
#include "ScheduledEventData.h"

class CScheduledTerminalEventData : public CScheduledEventData
{
public:
    void WriteRow(CDataTable& table, int64_t row) const override;
    std::unique_ptr<CScheduledEventData> Clone() const override
    {
        return std::make_unique<CScheduledTerminalEventData>(*this);
    }
    static void GetEventTypes(CScheduledEventDataArray& list, int64_t objectId, int nodeKind);
};
