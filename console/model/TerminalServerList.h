#pragma once
// Names of servers from a ";"-separated list of their ids, looked up in one table.
#include "DataTable.h"
#include "StringListEx.h"

#include <memory>
#include <string>

class CServer;

class CTerminalServerList : public CStringListEx
{
public:
    explicit CTerminalServerList(CServer* server = nullptr, const std::string& table = "TerminalServers",
                                 const std::string& idColumn = "Id", const std::string& nameColumn = "Name");
    ~CTerminalServerList() override = default;

    void ResetColumns();
    void SetColumns(const std::string& table, const std::string& idColumn, const std::string& nameColumn);
    // The caller's table, which it keeps owning.
    void SetLookupTable(const CDataTable* table);
    void LoadLookupTable();
    void AddById(int64_t id);
    // A part that is not a number is skipped.
    void SetFromIdList(const std::string& text);

    CServer* Server = nullptr;
    const CDataTable* LookupTable = nullptr;
    std::string TableName = "TerminalServers";
    std::string NameColumn = "Name";
    std::string IdColumn = "Id";

private:
    std::unique_ptr<CDataTable> m_ownedTable;
};
