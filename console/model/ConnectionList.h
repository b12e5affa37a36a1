#pragma once
// The servers a terminal connects to, from one text: "Client:member;member,..." (group mode, a
// display client with its members per entry) or "address;address,..." (server mode). The text
// also comes from running terminals, so names are only matched against loaded tables.
#include "DataTable.h"
#include "Int64Array.h"
#include "StringArrayEx.h"

#include <memory>
#include <string>

class CComSqlQuery;
class CServer;

class CConnectionList
{
public:
    explicit CConnectionList(CServer* server) : Server(server) {}
    virtual ~CConnectionList() = default;
    CConnectionList(const CConnectionList&) = delete;
    CConnectionList& operator=(const CConnectionList&) = delete;

    // Borrowed tables: the caller keeps them alive while the list uses them.
    void SetGroupTable(const CDataTable* table);
    void SetServerTable(const CDataTable* table);
    void SetAddressColumn(std::string column) { AddressColumn = std::move(column); }
    void LoadGroups();
    void LoadServers();
    void LoadVirtualMachines();

    // Appends to what the list holds.
    void Parse(const std::string& text);
    void Clear();
    void GetIds(CInt64Array& ids) const { ids.Copy(Ids); }
    int64_t GetCount() const { return Ids.GetSize(); }
    int64_t GetIdAt(int64_t index) const { return Ids[index]; }
    int64_t FindId(int64_t id) const { return Ids.Find(id); }
    std::string GetName(int64_t id);
    std::string GetNameAt(int64_t index) { return GetName(GetIdAt(index)); }
    std::string GetType(int64_t id);
    std::string GetEntryText(int64_t index) const;
    std::string GetEntryTextById(int64_t id) const;
    // Group mode: the members of entry i resolved by its display client's type. A list in
    // server mode keeps no members, so it gives none.
    void GetMemberIds(int64_t index, CInt64Array& ids);
    void GetMemberIdsById(int64_t id, CInt64Array& ids);
    bool IsGroupMode() const { return GroupMode; }

private:
    static void Load(CServer* server, CComSqlQuery& query, std::unique_ptr<CDataTable>& owned, const CDataTable*& used);
    void LoadMissing();

    CServer* Server = nullptr;
    CInt64Array Ids;
    std::vector<std::string> EntryTexts;
    const CDataTable* Groups = nullptr;
    const CDataTable* Servers = nullptr;
    const CDataTable* Machines = nullptr;
    std::unique_ptr<CDataTable> OwnedGroups;
    std::unique_ptr<CDataTable> OwnedServers;
    std::unique_ptr<CDataTable> OwnedMachines;
    bool GroupMode = false;
    std::string AddressColumn = "IPAddress";
};
