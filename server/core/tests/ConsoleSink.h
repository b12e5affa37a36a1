/*
 * Turns the events a server sends to a console into strings a test can compare. DBChanged and
 * RefreshTree each append one entry through Add, which holds the mutex and wakes waiters, while
 * DisplayMessage leaves no entry. WaitFor and Events return copies, so a test can go on reading
 * its list while further events arrive.
 */
#pragma once
// A console's event sink for tests: what each event brought, in order.
#include "DataTable.h"
#include "IBrevaneEvents30.h"
#include "testing/TestTime.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

// A console's event sink: the tables of each DBChanged as "table,table,..." and the RefreshTrees.
class ConsoleSink final : public IBrevaneEvents30
{
public:
    HRESULT DBChanged(const std::vector<std::string>& variant) override
    {
        CDataTable changes;
        if (changes.FromVariant(variant) != 0) return E_FAIL;
        std::string tables;
        // Rows for Users and Terminals give "Users,Terminals"; the first row gets no comma.
        for (int64_t row = 0; row < changes.GetRowCount(); ++row)
            tables += (row ? "," : "") + changes.GetString(row, "table");
        if (changes.GetColumnCount() < 14) tables += " (columns missing)";
        return Add(tables);
    }
    HRESULT RefreshTree(int32_t) override { return Add("RefreshTree"); }
    HRESULT DisplayMessage(const std::string&, const std::string&, int32_t, int32_t) override { return S_OK; }

    std::vector<std::string> WaitFor(size_t count, std::chrono::milliseconds limit = std::chrono::seconds(30))
    {
        std::unique_lock lock(m_mutex);
        // The result of the wait is dropped: after a timeout the caller gets the events so far,
        // and its comparison shows what is absent.
        m_changed.wait_for(lock, TestTime(limit), [&] { return m_events.size() >= count; });
        return m_events;
    }
    std::vector<std::string> Events()
    {
        std::lock_guard guard(m_mutex);
        return m_events;
    }
    void Clear()
    {
        std::lock_guard guard(m_mutex);
        m_events.clear();
    }

private:
    HRESULT Add(std::string event)
    {
        std::lock_guard guard(m_mutex);
        m_events.push_back(std::move(event));
        m_changed.notify_all();
        return S_OK;
    }
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_events;
};

