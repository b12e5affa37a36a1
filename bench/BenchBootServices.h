#pragma once
// Boot services of a benchmark's server: a running master that keeps no event history.
#include "BootServices.h"
#include "DBThread.h"

class CBenchBootServices : public CBootServices
{
public:
    explicit CBenchBootServices(CDBThread& db) : m_db(db) {}
    bool IsStarting() override { return false; }
    void RecordServerName() override {}
    bool GetLogTermMonitorEvents() override { return false; }
    CDBThread* GetConfigDB() override { return &m_db; }
    void RaiseEvent(const std::string&, const std::string&) override {}
    void AddLocalEventHistory(const LocalEventHistoryRow&) override {}

protected:
    CDBThread& m_db;
};
