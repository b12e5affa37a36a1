/*
 * Turns the disabling or enabling of users into what the event's table row carries; a Clone writes
 * its row the same way.
 */
#pragma once
// Events of a user or user group.
#include "ScheduledEventData.h"

class CScheduledUserEventData : public CScheduledEventData
{
public:
    void WriteRow(CDataTable& table, int64_t row) const override;
    std::unique_ptr<CScheduledEventData> Clone() const override { return std::make_unique<CScheduledUserEventData>(*this); }
    static void GetEventTypes(CScheduledEventDataArray& list, int64_t objectId, int nodeKind);
};
