#pragma once
// The configuration file of earlier versions ("Corviskline.cfg"): its reader, the passes that bring
// older layouts to the current one, and the conversion of its tables into the configuration
// database on the first start with a new database. The file is only ever read.
#include "AssocArray.h"
#include "DB.h"
#include "StringArrayEx.h"

#include <functional>
#include <string>

class CDataTable;
class CDBThread;

class CConvertOldDatabase
{
public:
    // Called now and then while a long import runs, so that a start-up watchdog can be told.
    using Progress = std::function<void()>;

    static constexpr int kCurrentVersion = 13;

    CConvertOldDatabase() = default;
    explicit CConvertOldDatabase(Progress progress) : m_progress(std::move(progress)) {}
    virtual ~CConvertOldDatabase() = default;
    CConvertOldDatabase(const CConvertOldDatabase&) = delete;
    CConvertOldDatabase& operator=(const CConvertOldDatabase&) = delete;

    // Defines the old tables and reads the file: 0 when it was read and checked, else -1. The
    // tables keep what was read either way.
    int Load(const std::string& path);
    int DefineOldTables();
    int ReadFile(const std::string& path);
    // Every conversion in order, whatever Load gave; a failed step is reported and the next runs.
    int ConvertAll(CDBThread& database);

    // The old tables. Conditions compare without regard to case; "TABLES" selects the list of
    // tables ("names", "save", "changed", "columns", "rows").
    void Select(const std::string& table, const CDB_List& whereColumns, const CDB_List& whereValues,
                const CDB_List& resultColumns, CDB_List& cells) const;
    void Insert(const std::string& table, const CDB_List& columns, const CDB_List& values);
    void Update(const std::string& table, const CDB_List& whereColumns, const CDB_List& whereValues,
                const CDB_List& setColumns, const CDB_List& setValues);
    // A whole old table, its columns in table order.
    void ReadOldTable(const std::string& table, AssocArray& out) const;

    // Drops one leading "~", then appends the items between ";" as they stand.
    static void SplitList(const std::string& text, CStringArrayEx& list);
    static void RemoveDuplicates(CStringArrayEx& list);
    // The list without "~", trimmed, without empty and repeated items; each item replaced by the
    // `id` of the first server whose `IPAddress`, else whose `Name`, equals it (any case).
    static std::string MapServerList(const std::string& list, const CDataTable& servers);

    void ConvertTerminalServers(CDBThread& database);
    void ConvertManagementServers(CDBThread& database);
    void ConvertTerminalServerGroups(CDBThread& database);
    // Hands back the first non-empty name-server domain, search domain and name server.
    void ConvertTerminals(CDBThread& database, std::string& nameServerDomain, std::string& searchDomain,
                          std::string& nameServer);
    void ConvertModules(CDBThread& database);
    void ConvertServerSettings(CDBThread& database, const std::string& nameServerDomain,
                               const std::string& searchDomain, const std::string& nameServer);

private:
    void RunVersionPasses(int version);
    void PassA();
    void PassB();
    void PassC();
    // Replaces the rows of an old table by those of the array (same columns, same order).
    void WriteOldTable(const std::string& table, const AssocArray& rows);
    void ReportProgress() const;

    CDB m_db;
    Progress m_progress;
};
