/*
 * Turns a scheduled terminal server action into a procedure call in its table row; Clone keeps the
 * derived type and with it this WriteRow.
 */
#pragma once
// Events of a terminal server.
#include "ScheduledEventData.h"

class CScheduledTerminalServerEventData : public CScheduledEventData
{
public:
    void WriteRow(CDataTable& table, int64_t row) const override;
    std::unique_ptr<CScheduledEventData> Clone() const override
    {
        return std::make_unique<CScheduledTerminalServerEventData>(*this);
    }
    static void GetEventTypes(CScheduledEventDataArray& list, int64_t objectId, int nodeKind);
};
