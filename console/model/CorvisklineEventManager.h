#pragma once
// The windows that asked for the changes of one server table, each with the message it wants
// and an optional test on the changed row. A registration whose window is gone is dropped at the
// first change that would reach it.
#include "DataTable.h"
#include "PostTarget.h"
#include "SynchronizedObject.h"

#include <map>
#include <memory>
#include <string>

class CCorvisklineEventManager : public CSynchronizedObject
{
public:
    CCorvisklineEventManager();

    // One window may register several times; each registration posts its own records.
    void RegisterWindow(std::shared_ptr<CPostTarget> window, int message, const std::string& table,
                        const std::string& testColumn, const std::string& testValue);
    void UnregisterWindow(const CPostTarget* window);
    int64_t GetCount();
    // Posts a TableChangeMessage per change row and matching registration.
    void Dispatch(const std::string& server, const CDataTable& changes);

    // The test column "rowkey" or "rowid" (any case) compares the row key as text; any other
    // name is looked up among the four recorded pairs (name in any case, value exactly).
    static bool MatchesTest(const CDataTable& changes, int64_t row, const std::string& testColumn,
                            const std::string& testValue);

private:
    CDataTable m_registrations;
    std::map<int64_t, std::shared_ptr<CPostTarget>> m_windows;
};

// The record of one change row: its table, key, operation and the four pairs in order.
std::unique_ptr<TableChangeMessage> BuildTableChangeMessage(const std::string& server, const CDataTable& changes,
                                                           int64_t row);
