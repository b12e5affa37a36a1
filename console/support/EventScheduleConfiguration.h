#pragma once
// The `ScheduledEvents` rows of one object (or of the whole server) with their readable
// timetables.
#include "ConfigurationTable.h"

#include <vector>

class CEventScheduleConfiguration : public CConfigurationTable
{
public:
    explicit CEventScheduleConfiguration(std::string objectType = "");
    virtual std::string GetObjectName(int64_t row);

    // ObjectId -1 loads every row of the object type.
    void LoadForType();
    void LoadForObject();
    // " every Monday,Friday at 09:00 AM"; a time that has no local form leaves its part empty.
    std::string FormatSchedule(int64_t row, bool shortNames) const;
    void FindObjectRows(const std::string& type, int64_t id, CTableRowArray& rows) const;
    void CopyObjectRows(const std::string& type, int64_t id, const CEventScheduleConfiguration& source);
    void MergeChanges(const CEventScheduleConfiguration& source);
    virtual void SetObjectId(int64_t id, int nodeKind);

    static constexpr size_t kMaxScheduleText = 30;
    std::string ObjectType;
    int64_t ObjectId = -1;
    int NodeKind = 0;

protected:
    void Rewrite(int64_t id, int nodeKind);
};

// The schedule text of a row's timetable columns.
std::string FormatSchedule(int repeating, int days, int64_t interval, int64_t date, int64_t eventTime, bool shortNames);

class CEventScheduleTerminalConfiguration : public CEventScheduleConfiguration
{
public:
    CEventScheduleTerminalConfiguration() : CEventScheduleConfiguration("terminal") {}
};

class CEventScheduleUserConfiguration : public CEventScheduleConfiguration
{
public:
    CEventScheduleUserConfiguration() : CEventScheduleConfiguration("user") {}
};

// Its rows keep the ObjectId they have; only their procedures are rewritten.
class CEventScheduleTerminalServerConfiguration : public CEventScheduleConfiguration
{
public:
    CEventScheduleTerminalServerConfiguration() : CEventScheduleConfiguration("terminalserver") {}
    void SetObjectId(int64_t id, int nodeKind) override;
    // The rows this edit added for one server move to another id, their procedures rewritten for
    // it: a new server's rows from its temporary id to the id its insert gave. Rows the table
    // loaded under that id (an earlier console kept a new server's schedule under -1) stay. The
    // rows moved.
    std::vector<int64_t> MoveObjectRows(int64_t from, int64_t to);
    // The rows given move to the id, their procedures rewritten for it.
    void MoveRows(const std::vector<int64_t>& rows, int64_t to);
};
