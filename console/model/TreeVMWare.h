#pragma once
// The inventory hierarchy of one vCenter server, read from the server's object-tree rows.
#include "DataTable.h"
#include "Tree.h"

#include <string>

class CServer;

class CTreeVMWare : public CTree
{
public:
    void SetServer(CServer* server) { m_server = server; }
    // Rebuilds when the id differs from the one held.
    void SetServerId(int64_t id);
    void Rebuild();
    void LoadRows(int64_t serverId);
    // The virtual object's type and id texts of the object; false when it has no row.
    bool GetVirtualObject(int64_t objectId, std::string& type, std::string& id) const;
    const CDataTable& GetRows() const { return m_rows; }

private:
    CDataTable m_rows;
    CServer* m_server = nullptr;
    int64_t m_serverId = -1;
};
