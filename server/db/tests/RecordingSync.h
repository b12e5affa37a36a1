/*
 * Lets a test script the partners' side of a change and read back afterwards what the caller
 * tried. Calls that need a result go through Offer, which logs and then hands back `answer`; calls
 * without one go straight to Record. The log is a single vector in arrival order behind a mutex,
 * so worker threads may call in while the test reads copies through Calls or Names. KeepPace stays
 * out of the log and has its own atomic counter. `answer` and `masterFileAnswer` are read without
 * the lock, so set them before other threads start calling.
 */
#pragma once
// Stands in for the synchronisation manager: answers offers with a set value and records every
// offer and replication with the user and rights it carried.
#include "SyncServices.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

// Queries, tables and file names are dropped, so a test can check the order, user and rights of
// the calls but not what they carried.
class RecordingSync final : public CSyncServices
{
public:
    // File calls that carry no user or rights are stored with an empty name and 0.
    struct Call
    {
        std::string name;
        std::string userName;
        int64_t rightsMask = 0;
    };

    // The answer to every offer: 0 or more the partner ran it, negative run locally.
    int64_t answer = -1;
    // The master's text for a file it was sent, while `answer` is 0 or more.
    std::string masterFileAnswer;

    // Returns a copy, so the caller can walk it without the lock while more calls arrive.
    std::vector<Call> Calls()
    {
        std::lock_guard lock(m_mutex);
        return m_calls;
    }
    std::vector<std::string> Names()
    {
        std::vector<std::string> names;
        // Calls() takes the lock; holding it here as well would deadlock, since std::mutex is not
        // recursive.
        for (const Call& call : Calls()) names.push_back(call.name);
        return names;
    }
    // Empties the log only: `answer`, `masterFileAnswer` and `paces` keep their values between the
    // phases of a test.
    void Clear()
    {
        std::lock_guard lock(m_mutex);
        m_calls.clear();
    }

    // The table is left as the caller passed it even when `answer` is 0 or more; only the return
    // value says that the partner ran the query.
    int64_t SubmitQuery(CSqlQuery&, CDataTable*, const std::string& user, int64_t rights, bool) override
    {
        return Offer("SubmitQuery", user, rights);
    }
    int64_t SubmitQueries(const CStringArrayEx&, const CSqlVariableArray*, CDataTable*, const std::string& user,
                          int64_t rights) override
    {
        return Offer("SubmitQueries", user, rights);
    }
    int64_t SubmitMultipleQueries(const CStringArrayEx&, const DataTableList*, const std::string& user,
                                  int64_t rights) override
    {
        return Offer("SubmitMultipleQueries", user, rights);
    }
    int64_t SubmitSaveTable(CDataTable&, const std::string&, bool, const std::string& user, int64_t rights) override
    {
        return Offer("SubmitSaveTable", user, rights);
    }
    int64_t SubmitHistoryQuery(CSqlQuery&, CDataTable*, const std::string& user, int64_t rights, bool) override
    {
        return Offer("SubmitHistoryQuery", user, rights);
    }
    int64_t SubmitHistoryQueries(const CStringArrayEx&, const CSqlVariableArray*, CDataTable*, const std::string& user,
                                 int64_t rights) override
    {
        return Offer("SubmitHistoryQueries", user, rights);
    }
    int64_t SubmitMultipleHistoryQueries(const CStringArrayEx&, const DataTableList*, const std::string& user,
                                         int64_t rights) override
    {
        return Offer("SubmitMultipleHistoryQueries", user, rights);
    }
    int64_t SubmitTcl(const std::string&, CDataTable*, const std::string& user, int64_t rights) override
    {
        return Offer("SubmitTcl", user, rights);
    }

    // Replication has no result, so `answer` plays no part from here on until the file calls.
    void ReplicateQuery(CSqlQuery&, const std::string& user, int64_t rights, bool) override
    {
        Record("ReplicateQuery", user, rights);
    }
    void ReplicateQueries(const CStringArrayEx&, const CSqlVariableArray*, const std::string& user,
                          int64_t rights) override
    {
        Record("ReplicateQueries", user, rights);
    }
    void ReplicateMultipleQueries(const CStringArrayEx&, const std::string& user, int64_t rights) override
    {
        Record("ReplicateMultipleQueries", user, rights);
    }
    void ReplicateSaveTable(CDataTable&, const std::string&, bool, const std::string& user, int64_t rights) override
    {
        Record("ReplicateSaveTable", user, rights);
    }
    void ReplicateHistoryQuery(CSqlQuery&, const std::string& user, int64_t rights, bool) override
    {
        Record("ReplicateHistoryQuery", user, rights);
    }
    void ReplicateHistoryQueries(const CStringArrayEx&, const CSqlVariableArray*, const std::string& user,
                                 int64_t rights) override
    {
        Record("ReplicateHistoryQueries", user, rights);
    }
    void ReplicateMultipleHistoryQueries(const CStringArrayEx&, const std::string& user, int64_t rights) override
    {
        Record("ReplicateMultipleHistoryQueries", user, rights);
    }

    // How often a caller kept pace with the partners after a change.
    std::atomic<int> paces{0};
    // Atomic because it is counted outside m_mutex; it does not show up in Names().
    void KeepPace() override { ++paces; }

    // File calls answer as the offers do: 0 or more a link took them.
    bool SendFileToPeers(const std::string&, const std::string&) override
    {
        // An `answer` of 0 already counts as sent; the default of -1 gives false.
        return Offer("SendFileToPeers", "", 0) >= 0;
    }
    int SendFileToMaster(const std::string&, const std::string&, std::string& output) override
    {
        const int rc = static_cast<int>(Offer("SendFileToMaster", "", 0));
        // On a negative answer the caller's string keeps what it held, so a test can tell a
        // refusal from an empty reply.
        if (rc >= 0) output = masterFileAnswer;
        return rc;
    }
    void DeleteFilesOnPeers(const std::vector<std::string>&, const std::string& user) override
    {
        Record("DeleteFilesOnPeers", user, 0);
    }
    int DeleteFilesOnMaster(const std::vector<std::string>&, const std::string& user, CDataTable*) override
    {
        return static_cast<int>(Offer("DeleteFilesOnMaster", user, 0));
    }

private:
    // Logs before answering, so a refused offer is seen too: with `answer` at -1, SubmitQuery
    // returns -1 and its name is still in the log.
    int64_t Offer(const char* name, const std::string& user, int64_t rights)
    {
        Record(name, user, rights);
        return answer;
    }
    void Record(const char* name, const std::string& user, int64_t rights)
    {
        std::lock_guard lock(m_mutex);
        m_calls.push_back({name, user, rights});
    }

    std::mutex m_mutex;
    std::vector<Call> m_calls;
};
