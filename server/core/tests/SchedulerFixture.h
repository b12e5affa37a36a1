#pragma once
// A scheduler on a real configuration database, driven by a clock of the test's own: every wait
// piece it asks for moves the clock on by that much at once, and the scheduler is asked to stop
// once the clock reaches the test's end. Procedures go to a recording runner; the event log is
// caught.
#include "DBChangedData.h"
#include "EventFixture.h"
#include "EventLog.h"
#include "Scheduler.h"
#include "SqlVariable.h"
#include "testing/TestTime.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

struct ProcedureCall
{
    std::string name;
    std::string userName;
    int64_t rightsMask = 0;
    bool server = false;
    int64_t at = 0;
    int64_t inputRows = 0;
};

class RecordingRunner final : public IScheduledProcedureRunner
{
public:
    explicit RecordingRunner(std::function<int64_t()> clock) : m_clock(std::move(clock)) {}
    CDataTable Run(CDBThread&, const std::string& name, CDataTable& input, const ScheduledRunAs& runAs) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_calls.push_back({name, runAs.userName, runAs.rightsMask, runAs.server, m_clock(), input.GetRowCount()});
        }
        if (name == "Throw") throw std::runtime_error("the procedure threw");
        CDataTable output;
        if (name == "Refused") {
            output.AddColumn("Result", 1);
            output.AddColumn("Error", 1);
            output.SetString(output.AddRows(1), "Error", "Access Denied");
        }
        return output;
    }
    std::vector<ProcedureCall> Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }

private:
    std::function<int64_t()> m_clock;
    std::mutex m_mutex;
    std::vector<ProcedureCall> m_calls;
};

class SchedulerFixture : public EventFixture
{
protected:
    // Wednesday 16 December 2026, 12:00 UTC.
    static constexpr int64_t kStart = 1797422400;

    void SetUp() override
    {
        EventFixture::SetUp();
        SetEventLogWriter([this](int, const std::string& text) {
            std::lock_guard lock(m_mutex);
            m_entries.push_back(text);
        });
        MakeScheduler();
    }
    void TearDown() override
    {
        scheduler.reset();
        SetEventLogWriter({});
        EventFixture::TearDown();
    }

    // A new scheduler on the same database and owners' file, as after a restart.
    void MakeScheduler()
    {
        scheduler.reset();
        scheduler = std::make_unique<CScheduler>(config, [this] { return OwnerFile(); });
        scheduler->SetClock([this] { return now.load(); }, [this] { return static_cast<uint32_t>(now.load() * 1000); });
        scheduler->SetPieceWait([this](CEvent& wake, int milliseconds) {
            {
                std::lock_guard lock(m_mutex);
                m_pieces.push_back(milliseconds);
            }
            if ((now += milliseconds / 1000) >= stopAt) scheduler->Stop();
            return wake.Wait(0) == WAIT_OBJECT_0;
        });
        auto own = std::make_unique<RecordingRunner>([this] { return now.load(); });
        runner = own.get();
        scheduler->SetProcedureRunner(std::move(own));
    }

    std::string OwnerFile() { return folder.File("ScheduledEventOwners"); }

    // Runs the scheduler until the clock has passed `seconds` more; false when it did not stop.
    bool RunFor(int64_t seconds)
    {
        stopAt = now + seconds;
        scheduler->Start();
        const auto end = std::chrono::steady_clock::now() + TestTime(std::chrono::seconds(30));
        while (scheduler->IsRunning()) {
            if (std::chrono::steady_clock::now() > end) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        return true;
    }

    // Writes as the user, then hands the changes of ScheduledEvents to the scheduler as the
    // server's change dispatch does.
    void Write(const std::string& sql, const std::string& user = "System")
    {
        CStringArrayEx statements;
        statements.push_back(sql);
        ASSERT_EQ(config.ExecuteQueries(statements, nullptr, nullptr, user, kAllRights, 0), 0) << sql;
        HandOverChanges();
    }
    void HandOverChanges()
    {
        CDataTable changes;
        config.GetTriggerData(changes);
        const CChangeTableColumns columns(changes);
        for (int64_t row = 0; row < changes.GetRowCount(); ++row) {
            if (columns.TableOf(changes, row) != "ScheduledEvents") continue;
            dbchanged_data change;
            columns.Read(changes, row, change);
            scheduler->EventChanged(change.rowkey, change.operation, change.user);
        }
    }
    // An event row with the columns and values given after its id and object type.
    void AddEvent(int64_t id, const std::string& columns, const std::string& values, const std::string& user = "System")
    {
        Write("insert into ScheduledEvents (id, ObjectType, " + columns + ") values (" + std::to_string(id) +
                  ", 'system', " + values + ")",
              user);
    }
    std::vector<std::string> Column(const std::string& sql)
    {
        std::vector<std::string> cells;
        for (const auto& row : Texts(config, sql)) cells.push_back(row.at(0));
        return cells;
    }
    std::vector<std::string> Entries()
    {
        std::lock_guard lock(m_mutex);
        return m_entries;
    }
    std::vector<int> Pieces()
    {
        std::lock_guard lock(m_mutex);
        return m_pieces;
    }

    std::atomic<int64_t> now{kStart};
    std::atomic<int64_t> stopAt{0};
    std::unique_ptr<CScheduler> scheduler;
    RecordingRunner* runner = nullptr;

private:
    std::mutex m_mutex;
    std::vector<std::string> m_entries;
    std::vector<int> m_pieces;
};
