#pragma once
// "Schedule" for system events (dialog 438): adds the report template and the output file.
#include "TimeSchedule.h"

class CScheduledSystemEventData;

class CTimeScheduleSystem : public CTimeSchedule
{
public:
    explicit CTimeScheduleSystem(QWidget* parent = nullptr) : CTimeSchedule(parent) 
    {
        DialogId = 438;
        DialogHeight = 264;
    }
    void UpdateControls() override;
    int StoreSchedule(CScheduledEventData& event) override;

protected:
    int BuildExtra(CDlgTemplateBuilder& builder, int y) override;
    void OnInitDialog() override;

private:
    CScheduledSystemEventData* SelectedSystemType() const;
    void EnableOutput(bool autoName);
};
