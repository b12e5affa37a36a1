/*
 * Fills a picker tree with the objects of one vCenter server, read from the database. A new name
 * or server id leads to Rebuild, which loads the object rows, tells the base class which rows,
 * hierarchy and columns to use, and lets Refill build the nodes. The base class gets pointers to
 * members of this class, so a change to those members is a change to what it reads.
 */
#include "TreeCtrlVMWare.h"

#include "ComSqlQuery.h"
#include "DataColumn.h"
#include "Server.h"
#include "TreeImageList.h"
#include "TreeItems.h"

CTreeCtrlVMWare::CTreeCtrlVMWare(QWidget* parent) : CTreeCtrlEx2(parent)
{
    m_ownTypeOrder = std::vector<std::string>{"Vcenter", "Datacenter", "Folder", "VirtualMachine", "VirtualApp"};
    m_tree = &m_hierarchy;
    m_rows = &m_objects;
}

CTreeCtrlVMWare::~CTreeCtrlVMWare() = default;

void CTreeCtrlVMWare::SetVCenterServer(const std::string& name, int64_t serverId)
{
    // An unchanged pair returns here, so a server given through SetServer must be set first;
    // afterwards only a direct Rebuild picks it up.
    if (name == m_name && serverId == m_serverId) return;
    m_name = name;
    m_serverId = serverId;
    Rebuild();
}

void CTreeCtrlVMWare::Rebuild()
{
    m_typeOrder = &m_ownTypeOrder;
    if (m_ownImages.empty()) {
        m_ownImages = VCenterPickerImages();
        m_ownTypeImages = std::vector<std::string>{"VCenter", "Datacenter", "Folder", "VirtualMachine", "VirtualApp"};
    }
    m_imageList = &m_ownImages;
    m_typeImages = &m_ownTypeImages;
    DeleteAllItems(*this);
    if (m_serverId == -1) return;
    LoadObjects(m_serverId);
    // The row of the vCenter itself takes the name the caller gave.
    if (m_objects.FindColumn("Type") && m_objects.FindColumn("Name"))
        for (int64_t row = 0; row < m_objects.GetRowCount(); ++row)
            if (m_objects.GetString(row, "Type") == "VCenter") m_objects.SetString(row, "Name", m_name);
    m_hierarchy.SetServer(m_server);
    m_hierarchy.SetServerId(m_serverId);
    m_rootText.clear();
    m_idColumn = "ObjectId";
    m_textColumn = "Name";
    m_typeColumn = "Type";
    Refill();
}

void CTreeCtrlVMWare::LoadObjects(int64_t serverId)
{
    m_objects.Clear();
    CDataTable properties;
    bool loaded = false;
    if (m_server) {
        CComSqlQuery query;
        query.SetSql("SELECT VMObject.ObjectId AS ObjectId, Property, Value FROM VMObject JOIN VMObjectIdMap ON "
                     "VMObjectIdMap.id = VMObject.ObjectId WHERE ServerId = " +
                     std::to_string(serverId) + " AND (Property = 'Name' OR Property = 'Type')");
        loaded = m_server->Query(query, properties);
    }
    // A failed and an empty query both leave the three columns Rebuild names, without rows.
    if (!loaded || properties.GetRowCount() == 0) {
        m_objects.AddColumn("ObjectId", CDataColumn::TypeInt64);
        m_objects.AddColumn("Name", CDataColumn::TypeString);
        m_objects.AddColumn("Type", CDataColumn::TypeString);
        return;
    }
    const std::vector<std::string> values{"Value"};
    // Turns property rows into object rows: (7, Name, web01) and (7, Type, Folder) become one row
    // 7 with Name web01 and Type Folder.
    properties.Pivot(m_objects, "ObjectId", "Property", true, &values);
}

bool CTreeCtrlVMWare::GetSelectedVirtualObject(std::string& type, std::string& id) const
{
    const int64_t selected = GetSelectedId();
    return selected != -1 && m_hierarchy.GetVirtualObject(selected, type, id);
}

std::string CTreeCtrlVMWare::GetPathText(int64_t objectId) const
{
    return m_hierarchy.GetPathName(objectId, m_objects, "ObjectId", "Name", true);
}
