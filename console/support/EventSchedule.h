#pragma once
// "Event Schedule" (dialog 396): the scheduled events of one object, or of the whole server by
// object type, added, edited and deleted in the configuration's rows; the caller saves them.
#include "ScheduledEventData.h"

#include <QDialog>

#include <memory>
#include <string>

class CEventScheduleConfiguration;
class CServer;
class VyxListControl;

class CEventSchedule
{
public:
    explicit CEventSchedule(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CEventSchedule() = default;
    int DoModal();

    std::string GetEventTypeName(const std::string& eventType) const;
    std::string GetRowEventTypeName(int64_t row) const;
    std::string GetCategory() const;
    void AddListRow(const std::string& objectName, const std::string& typeName, const std::string& schedule,
                    int64_t row, bool withName);
    void FillList();

    CServer* Server = nullptr;
    CEventScheduleConfiguration* Configuration = nullptr;
    bool CategoryMode = false;
    CScheduledEventDataArray Templates;

private:
    void OnInitDialog();
    void OnAdd();
    void OnEdit();
    void OnDelete();
    void OnClick();
    CScheduledEventList CategoryTemplates() const;

    QWidget* m_parent;
    std::unique_ptr<QDialog> m_dialog;
    VyxListControl* m_list = nullptr;
};
