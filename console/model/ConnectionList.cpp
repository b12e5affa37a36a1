/*
 * Turns a terminal's connection text into database ids by matching names and addresses against
 * lookup tables. Parse fills Ids and, in group mode, EntryTexts in step with it, so one index
 * addresses both. Members of a group entry stay as text until GetMemberIds resolves them. Each
 * lookup table is used through a plain pointer that refers either to a caller's table or to one
 * loaded and owned here, and a null pointer means that it is still to be loaded.
 */
#include "ConnectionList.h"

#include "ComSqlQuery.h"
#include "Server.h"
#include "SplitText.h"
#include "StringEx.h"

#include <cstdlib>

namespace {

// The first row whose text column equals the value, ignoring case; -1 without one.
int64_t FindNoCase(const CDataTable* table, const std::string& column, const std::string& value)
{
    if (!table) return -1;
    const int64_t position = table->FindColumnIndex(column);
    if (position < 0) return -1;
    for (int64_t row = 0; row < table->GetRowCount(); ++row)
        if (EqualNoCase(table->GetStringAt(row, position), value)) return row;
    return -1;
}

int64_t IdOf(const CDataTable* table, const std::string& column, const std::string& value, const char* idColumn,
             int64_t none)
{
    const int64_t row = FindNoCase(table, column, value);
    // The caller picks the value for "not found": server and group lookups use 0, virtual machines
    // use -1.
    return row < 0 ? none : table->GetInt64(row, idColumn);
}

} // namespace

void CConnectionList::Load(CServer* server, CComSqlQuery& query, std::unique_ptr<CDataTable>& owned,
                           const CDataTable*& used)
{
    // The pointer is set even when there is no server or the query brings no rows. LoadMissing
    // then sees a table and does not ask again, and later lookups can use the pointer without a
    // null test.
    owned = std::make_unique<CDataTable>();
    if (server) server->Query(query, *owned);
    used = owned.get();
}

void CConnectionList::SetGroupTable(const CDataTable* table)
{
    // Drops a table loaded earlier, since the borrowed one takes its place. Passing null makes the
    // next LoadMissing load the table from the server.
    OwnedGroups.reset();
    Groups = table;
}

void CConnectionList::SetServerTable(const CDataTable* table)
{
    OwnedServers.reset();
    Servers = table;
}

void CConnectionList::LoadGroups()
{
    CComSqlQuery query;
    query.SetTable("TerminalServerGroups", CConstructSql::StatementSelect);
    for (const char* column : {"Id", "Name", "GroupType"}) query.AddColumn(column);
    Load(Server, query, OwnedGroups, Groups);
}

void CConnectionList::LoadServers()
{
    CComSqlQuery query;
    query.SetTable("TerminalServers", CConstructSql::StatementSelect);
    for (const char* column : {"Id", "Name", "IPAddress"}) query.AddColumn(column);
    Load(Server, query, OwnedServers, Servers);
}

void CConnectionList::LoadVirtualMachines()
{
    CComSqlQuery query;
    query.SetTable("VMObjectIdMap", CConstructSql::StatementSelect);
    query.AddColumn("VMObjectIdMap.*");
    query.AddColumnAs("VMObject.Value", "IPAddress");
    // The inner join leaves out machines without an IPAddress property, so those cannot be found
    // by address.
    query.AddJoinOn("VMObject", "VMObjectIdMap.id = VMObject.objectid and Property = 'IPAddress'", "", "INNER JOIN");
    Load(Server, query, OwnedMachines, Machines);
}

void CConnectionList::LoadMissing()
{
    if (!Groups) LoadGroups();
    if (!Servers) LoadServers();
}

void CConnectionList::Parse(const std::string& text)
{
    const std::vector<std::string> entries = SplitEvery(text, ',');
    LoadMissing();
    // A single colon anywhere puts the whole text in group mode. The mode is set anew by each
    // Parse while the ids accumulate, so call Clear before parsing a text of the other form.
    GroupMode = text.find(':') != std::string::npos;
    for (const auto& entry : entries) {
        if (!GroupMode) {
            // Server mode accepts both separators: "a;b,c" gives three ids. An unknown address
            // adds 0, so positions still follow the text.
            for (const auto& address : SplitEvery(entry, ';'))
                Ids.Add(IdOf(Servers, AddressColumn, address, "Id", 0));
            continue;
        }
        const size_t colon = entry.find(':');
        if (colon == std::string::npos) {
            // An entry without a colon in a group text still takes a place in both lists, with -1
            // as its id, to keep their indexes aligned.
            Ids.Add(-1);
            EntryTexts.push_back(entry);
            continue;
        }
        // Only the first colon divides an entry. "A:1;2,B:3" adds the ids of A and B and stores
        // "1;2" and "3" as their texts.
        Ids.Add(IdOf(Groups, "Name", entry.substr(0, colon), "Id", 0));
        EntryTexts.push_back(entry.substr(colon + 1));
    }
}

void CConnectionList::Clear()
{
    Ids.RemoveAll();
    EntryTexts.clear();
    GroupMode = false;
}

std::string CConnectionList::GetName(int64_t id)
{
    LoadMissing();
    const CDataTable* table = GroupMode ? Groups : Servers;
    return table->LookupStringByInt64("Id", id, "Name");
}

std::string CConnectionList::GetType(int64_t id)
{
    if (!GroupMode) return "TerminalServer";
    LoadMissing();
    return Groups->LookupStringByInt64("Id", id, "GroupType");
}

std::string CConnectionList::GetEntryText(int64_t index) const
{
    if (index < 0 || index >= int64_t(EntryTexts.size())) return {};
    return EntryTexts[size_t(index)];
}

std::string CConnectionList::GetEntryTextById(int64_t id) const
{
    if (!GroupMode) return {};
    // An id that is not in the list gives a negative index, which GetEntryText answers with an
    // empty string.
    return GetEntryText(FindId(id));
}

void CConnectionList::GetMemberIds(int64_t index, CInt64Array& ids)
{
    ids.RemoveAll();
    if (!GroupMode || index < 0 || index >= int64_t(EntryTexts.size())) return;
    LoadMissing();
    const std::string type = Groups->LookupStringByInt64("Id", Ids[index], "GroupType");
    const std::vector<std::string> members = SplitEvery(EntryTexts[size_t(index)], ';');
    if (type == "VNC") {
        // VNC members are ids already and need no table: "12;15" gives 12 and 15. Text that does
        // not begin with a number becomes 0.
        for (const auto& member : members) ids.Add(std::strtoll(member.c_str(), nullptr, 10));
    } else if (type == "WORKSTATION") {
        // LoadMissing leaves this table out; it is read only when the first WORKSTATION entry is
        // resolved.
        if (!Machines) LoadVirtualMachines();
        for (const auto& member : members) ids.Add(IdOf(Machines, "IPAddress", member, "id", -1));
    } else {
        for (const auto& member : members) ids.Add(IdOf(Servers, AddressColumn, member, "Id", 0));
    }
}

void CConnectionList::GetMemberIdsById(int64_t id, CInt64Array& ids)
{
    ids.RemoveAll();
    if (!GroupMode) return;
    const int64_t index = FindId(id);
    if (index >= 0) GetMemberIds(index, ids);
}
