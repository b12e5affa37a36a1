#pragma once
// Events of the server itself: a report run or a backup of the configuration database, with the
// report template and the output file the system timetable editor asks for.
#include "DataTable.h"
#include "ScheduledEventData.h"

class CServer;

class CScheduledSystemEventData : public CScheduledEventData
{
public:
    void WriteRow(CDataTable& table, int64_t row) const override;
    std::unique_ptr<CScheduledEventData> Clone() const override { return std::make_unique<CScheduledSystemEventData>(*this); }
    int Edit(const CScheduledEventList& templates) override;
    // Every field; from an event of another kind only the common ones.
    void CopyFrom(const CScheduledEventData& other) override;
    static void GetEventTypes(CServer* server, CScheduledEventDataArray& list, int nodeKind);

    bool HasOutputFile = true;
    bool HasItemList = true;
    bool HasBrowse = false;
    std::string OutputCaption = "Report Template File";
    std::string SelectedItem;
    std::string OutputFile;
    CDataTable Items;
    std::string ItemTextColumn;
    std::string ItemValueColumn = "Template";
};
