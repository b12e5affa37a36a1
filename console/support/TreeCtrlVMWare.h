#pragma once
// The inventory of one vCenter server as a picker tree: the vCenter on top, its datacenters,
// folders, virtual machines and virtual apps below.
#include "TreeCtrlEx2.h"
#include "TreeVMWare.h"

class CServer;

class CTreeCtrlVMWare : public CTreeCtrlEx2
{
    Q_OBJECT
public:
    explicit CTreeCtrlVMWare(QWidget* parent = nullptr);
    ~CTreeCtrlVMWare() override;

    void SetServer(CServer* server) { m_server = server; }
    // Rebuilds when the name (case-sensitive) or the id changed.
    void SetVCenterServer(const std::string& name, int64_t serverId);
    void Rebuild();
    void LoadObjects(int64_t serverId);
    bool GetSelectedVirtualObject(std::string& type, std::string& id) const;
    // The names from the top down to the object, its own last, joined by "\".
    std::string GetPathText(int64_t objectId) const;
    const CDataTable& GetObjectRows() const { return m_objects; }
    CTreeVMWare& GetHierarchy() { return m_hierarchy; }

private:
    std::string m_name;
    int64_t m_serverId = -1;
    CTreeVMWare m_hierarchy;
    CDataTable m_objects;
    CStringArrayEx m_ownTypeImages;
    std::vector<int> m_ownImages;
    CStringArrayEx m_ownTypeOrder;
    CServer* m_server = nullptr;
};
