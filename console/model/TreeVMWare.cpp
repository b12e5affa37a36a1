/*
 * Loads the object rows of one vCenter server and builds the tree from them. SetServerId leads to
 * Rebuild, which runs LoadRows and hands the rows to Build; GetVirtualObject later answers from
 * the same rows without a query.
 */
#include "TreeVMWare.h"

#include "ComSqlQuery.h"
#include "Server.h"

void CTreeVMWare::SetServerId(int64_t id)
{
    // Setting the same id again reloads nothing; Rebuild has to be called directly for fresh rows.
    if (id == m_serverId) return;
    m_serverId = id;
    Rebuild();
}

void CTreeVMWare::Rebuild()
{
    Clear();
    if (m_serverId == -1) return;
    LoadRows(m_serverId);
    Build(m_rows, "ParentId", "ObjectId");
}

void CTreeVMWare::LoadRows(int64_t serverId)
{
    m_rows.Clear();
    if (!m_server) return;
    CComSqlQuery query;
    query.SetSql("SELECT VMObjectTree.ObjectId AS ObjectId, ParentId, VMObjectIdMap.ObjectId AS VirtualObjectId, "
                 "VMObjectIdMap.ObjectType AS VirtualObjectType FROM VMObjectTree JOIN VMObjectIdMap ON "
                 "VMObjectIdMap.id = VMObjectTree.ObjectId WHERE ServerId = " +
                 std::to_string(serverId));
    // A failed query must not leave partial rows for Build.
    if (!m_server->Query(query, m_rows)) m_rows.Clear();
}

bool CTreeVMWare::GetVirtualObject(int64_t objectId, std::string& type, std::string& id) const
{
    if (!m_rows.FindColumn("ObjectId")) return false;
    const int64_t row = m_rows.FindRowInt64("ObjectId", objectId);
    if (row < 0) return false;
    type = m_rows.GetString(row, "VirtualObjectType");
    id = m_rows.GetString(row, "VirtualObjectId");
    return true;
}
