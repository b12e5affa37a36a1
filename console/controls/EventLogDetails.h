/*
 * A holder the caller fills before DoModal, which reads the fields at that moment.
 */
#pragma once
// The details of one event-log record (dialog 435).
#include <ctime>
#include <string>

class QWidget;

class CEventLogDetails
{
public:
    explicit CEventLogDetails(QWidget* parent = nullptr) : m_parent(parent) {}
    virtual ~CEventLogDetails() = default;
    int DoModal();

    std::string description;
    std::string user;
    std::string eventType;
    // Left at 0 it shows as the epoch in local time, not as blank.
    std::time_t dateTime = 0;
    std::string source;
    std::string sourceType;

private:
    QWidget* m_parent;
};
