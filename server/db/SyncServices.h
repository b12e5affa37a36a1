#pragma once
// What the database threads need of server synchronisation: whether this server is the master,
// offering a request to the partner server before it runs here, and copying a change made on the
// master to the partner servers. The synchronisation manager installs its own implementation;
// until it does, the server is alone and the master.
#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class CDataTable;
class CSqlQuery;
class CSqlVariableArray;
class CStringArrayEx;

// One result table per statement, by position; an entry may be null.
using DataTableList = std::vector<CDataTable*>;

class CSyncServices
{
public:
    CSyncServices() = default;
    virtual ~CSyncServices() = default;
    CSyncServices(const CSyncServices&) = delete;
    CSyncServices& operator=(const CSyncServices&) = delete;

    // Read by the database threads around every write, without a lock.
    bool IsMaster() const { return m_master.load(std::memory_order_relaxed); }
    void SetMaster(bool master) { m_master.store(master, std::memory_order_relaxed); }

    // Offers a request to the partner: 0 or more is the partner's answer and nothing runs here;
    // a negative answer (no link, or the link not ready) means run it locally.
    virtual int64_t SubmitQuery(CSqlQuery& query, CDataTable* result, const std::string& userName,
                                int64_t rightsMask, bool inTransaction) = 0;
    virtual int64_t SubmitQueries(const CStringArrayEx& statements, const CSqlVariableArray* variables,
                                  CDataTable* result, const std::string& userName, int64_t rightsMask) = 0;
    virtual int64_t SubmitMultipleQueries(const CStringArrayEx& statements, const DataTableList* results,
                                          const std::string& userName, int64_t rightsMask) = 0;
    virtual int64_t SubmitSaveTable(CDataTable& table, const std::string& tableName, bool insertKeys,
                                    const std::string& userName, int64_t rightsMask) = 0;
    virtual int64_t SubmitHistoryQuery(CSqlQuery& query, CDataTable* result, const std::string& userName,
                                       int64_t rightsMask, bool inTransaction) = 0;
    virtual int64_t SubmitHistoryQueries(const CStringArrayEx& statements, const CSqlVariableArray* variables,
                                         CDataTable* result, const std::string& userName, int64_t rightsMask) = 0;
    virtual int64_t SubmitMultipleHistoryQueries(const CStringArrayEx& statements, const DataTableList* results,
                                                 const std::string& userName, int64_t rightsMask) = 0;
    // A Tcl script, its answer into the result table.
    virtual int64_t SubmitTcl(const std::string& script, CDataTable* result, const std::string& userName,
                              int64_t rightsMask) = 0;

    // Hands a change made here to every ready partner link without waiting for the partners.
    // Replication carries no result rows.
    virtual void ReplicateQuery(CSqlQuery& query, const std::string& userName, int64_t rightsMask,
                                bool inTransaction) = 0;
    virtual void ReplicateQueries(const CStringArrayEx& statements, const CSqlVariableArray* variables,
                                  const std::string& userName, int64_t rightsMask) = 0;
    virtual void ReplicateMultipleQueries(const CStringArrayEx& statements, const std::string& userName,
                                          int64_t rightsMask) = 0;
    virtual void ReplicateSaveTable(CDataTable& table, const std::string& tableName, bool insertKeys,
                                    const std::string& userName, int64_t rightsMask) = 0;
    virtual void ReplicateHistoryQuery(CSqlQuery& query, const std::string& userName, int64_t rightsMask,
                                       bool inTransaction) = 0;
    virtual void ReplicateHistoryQueries(const CStringArrayEx& statements, const CSqlVariableArray* variables,
                                         const std::string& userName, int64_t rightsMask) = 0;
    virtual void ReplicateMultipleHistoryQueries(const CStringArrayEx& statements, const std::string& userName,
                                                 int64_t rightsMask) = 0;

    // Installed files. `kind` is "module", "termcap", "firmware", "report", "reportquery", "config", or
    // the destination text of a plain file.
    // Asks every running link to send the file to its peer without waiting; true when at least one link
    // was asked, and the caller then keeps the file on disk for the transfer.
    virtual bool SendFileToPeers(const std::string& path, const std::string& kind) = 0;
    // Has the master install the file and waits for it; 0 with the master's result text in `output`,
    // -1 without a master link (output unchanged) or when the wait or the master failed.
    virtual int SendFileToMaster(const std::string& path, const std::string& kind, std::string& output) = 0;
    // Asks every running link to delete these install-folder names on its server, without waiting.
    virtual void DeleteFilesOnPeers(const std::vector<std::string>& names, const std::string& userName) = 0;
    // Has the master delete the names and copies its `Result` and `Error` rows into `output`; -1 without
    // a master link.
    virtual int DeleteFilesOnMaster(const std::vector<std::string>& names, const std::string& userName,
                                    CDataTable* output) = 0;
    // On a console's thread, after its write made a change and before it hears of it: on the
    // master, waits (bounded) while a partner applying the changes falls too far behind.
    virtual void KeepPace() {}

private:
    // A server starts as master; the manager clears it when it finds one elsewhere.
    std::atomic<bool> m_master{true};
};

// A server without partner: master, every offer answered "no link", nothing to replicate to.
class CStandaloneSync final : public CSyncServices
{
public:
    int64_t SubmitQuery(CSqlQuery&, CDataTable*, const std::string&, int64_t, bool) override { return -1; }
    int64_t SubmitQueries(const CStringArrayEx&, const CSqlVariableArray*, CDataTable*, const std::string&,
                          int64_t) override { return -1; }
    int64_t SubmitMultipleQueries(const CStringArrayEx&, const DataTableList*, const std::string&,
                                  int64_t) override { return -1; }
    int64_t SubmitSaveTable(CDataTable&, const std::string&, bool, const std::string&, int64_t) override
    {
        return -1;
    }
    int64_t SubmitHistoryQuery(CSqlQuery&, CDataTable*, const std::string&, int64_t, bool) override { return -1; }
    int64_t SubmitHistoryQueries(const CStringArrayEx&, const CSqlVariableArray*, CDataTable*, const std::string&,
                                 int64_t) override { return -1; }
    int64_t SubmitMultipleHistoryQueries(const CStringArrayEx&, const DataTableList*, const std::string&,
                                         int64_t) override { return -1; }
    int64_t SubmitTcl(const std::string&, CDataTable*, const std::string&, int64_t) override { return -1; }

    void ReplicateQuery(CSqlQuery&, const std::string&, int64_t, bool) override {}
    void ReplicateQueries(const CStringArrayEx&, const CSqlVariableArray*, const std::string&, int64_t) override {}
    void ReplicateMultipleQueries(const CStringArrayEx&, const std::string&, int64_t) override {}
    void ReplicateSaveTable(CDataTable&, const std::string&, bool, const std::string&, int64_t) override {}
    void ReplicateHistoryQuery(CSqlQuery&, const std::string&, int64_t, bool) override {}
    void ReplicateHistoryQueries(const CStringArrayEx&, const CSqlVariableArray*, const std::string&,
                                 int64_t) override {}
    void ReplicateMultipleHistoryQueries(const CStringArrayEx&, const std::string&, int64_t) override {}

    bool SendFileToPeers(const std::string&, const std::string&) override { return false; }
    int SendFileToMaster(const std::string&, const std::string&, std::string&) override { return -1; }
    void DeleteFilesOnPeers(const std::vector<std::string>&, const std::string&) override {}
    int DeleteFilesOnMaster(const std::vector<std::string>&, const std::string&, CDataTable*) override { return -1; }
};

// The services the database threads use now; a CStandaloneSync until another is installed.
std::shared_ptr<CSyncServices> GetSyncServices();
// Installs `services` (null: a fresh CStandaloneSync) and returns the one it replaces.
std::shared_ptr<CSyncServices> InstallSyncServices(std::shared_ptr<CSyncServices> services);
