#pragma once
// "Schedule" (dialog 395): when one scheduled event runs and which type it is. OK copies the
// chosen type into the event, keeping its object, then stores the timetable.
#include "ScheduledEventData.h"

#include <QDialog>

#include <memory>

class CDlgTemplateBuilder;
class QWidget;

class CTimeSchedule
{
public:
    explicit CTimeSchedule(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CTimeSchedule();
    int DoModal();
    virtual void UpdateControls();
    // 0 when stored, -1 when a check failed (the user was told).
    virtual int StoreSchedule(CScheduledEventData& event);
    CScheduledEventData* GetSelectedEventType() const;

    CScheduledEventData* Event = nullptr;
    CScheduledEventList Templates;

protected:
    // The controls below the common ones; returns the y where the buttons go.
    virtual int BuildExtra(CDlgTemplateBuilder& builder, int y);
    virtual void OnInitDialog();
    int DialogId = 395;
    // Dialog units: room for the controls BuildExtra adds.
    int DialogHeight = 177;
    std::unique_ptr<QDialog> m_dialog;

private:
    int CheckedKind() const;
    void OnOK();

    QWidget* m_parent;
};
