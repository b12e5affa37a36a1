#pragma once
// The snapshot dialogs over a scripted server: machine 73 ("vm-web", `vm-12` of vCenter server
// 5), its snapshot rows as the server returns them, and change records as the event stream
// brings them.
#include "VCenterFixture.h"
#include "VMSnapshotManager.h"

#include <QCoreApplication>
#include <QTreeWidget>

#include <string>
#include <vector>

struct SnapshotRow
{
    std::string id;
    std::string name;
    // As the wire carries it: unsigned, 0xFFFFFFFF for none.
    uint32_t parentIdx;
    std::string type = "VirtualMachineSnapshot";
};

inline std::string SnapshotReply(const std::vector<SnapshotRow>& rows)
{
    CDataTable table;
    for (const char* column : {"Type", "Id", "CreateTime", "Name", "Description"}) table.AddColumn(column, CDataColumn::TypeString);
    table.AddColumn("SnapshotId", CDataColumn::TypeUInt);
    table.AddColumn("PowerState", CDataColumn::TypeString);
    table.AddColumn("ParentIdx", CDataColumn::TypeUInt);
    for (const SnapshotRow& r : rows) {
        const int64_t row = table.AddRows(1);
        table.SetString(row, "Type", r.type);
        table.SetString(row, "Id", r.id);
        table.SetString(row, "CreateTime", "2026-12-01 08:00");
        table.SetString(row, "Name", r.name);
        table.SetString(row, "Description", "about " + r.name);
        table.SetString(row, "PowerState", "poweredOn");
        table.SetInt64(row, "ParentIdx", int64_t(r.parentIdx));
    }
    std::string bytes;
    table.ToBuffer(bytes);
    return "0 results=" + QuoteText(bytes);
}

// One change row of a table with up to four name and value pairs.
inline CDataTable ChangeRows(const std::string& table, int64_t rowKey,
                             const std::vector<std::pair<std::string, std::string>>& values)
{
    CDataTable changes;
    changes.AddColumn("table", CDataColumn::TypeString);
    changes.AddColumn("rowkey", CDataColumn::TypeInt64);
    changes.AddColumn("operation", CDataColumn::TypeString);
    for (int k = 0; k < 4; ++k) {
        changes.AddColumn("DataColumnName_" + std::to_string(k), CDataColumn::TypeString);
        changes.AddColumn("DataColumnValue_" + std::to_string(k), CDataColumn::TypeString);
    }
    changes.AddRows(1);
    changes.SetString(0, "table", table);
    changes.SetInt64(0, "rowkey", rowKey);
    changes.SetString(0, "operation", "update");
    for (size_t k = 0; k < values.size(); ++k) {
        changes.SetString(0, "DataColumnName_" + std::to_string(k), values[k].first);
        changes.SetString(0, "DataColumnValue_" + std::to_string(k), values[k].second);
    }
    return changes;
}

// The items below an item, indented two spaces a level.
inline std::string DumpTreeItems(const QTreeWidgetItem& item, int depth = 0)
{
    std::string text = std::string(size_t(depth) * 2, ' ') + item.text(0).toStdString() + "\n";
    for (int k = 0; k < item.childCount(); ++k) text += DumpTreeItems(*item.child(k), depth + 1);
    return text;
}

class SnapshotFixture : public VCenterFixture
{
protected:
    SnapshotFixture()
    {
        transport.Answer("RegisterForCallbacks", "0", -1);
        transport.Answer("UnregisterForCallbacks", "0", -1);
        manager.Server = &server;
        manager.MachineId = 73;
    }

    // One load: the machine's name, its map row and the snapshot rows.
    void AnswerLoad(const std::vector<SnapshotRow>& rows, bool named = true)
    {
        transport.AnswerContaining("SqlQuery", "FROM VMObject WHERE",
                                   RowsReply(Table({"id:int", "ObjectId:int", "Property", "Value"},
                                                   named ? std::vector<std::vector<std::string>>{{"1", "73", "Name", "vm-web"}}
                                                         : std::vector<std::vector<std::string>>{})));
        transport.AnswerContaining("SqlQuery", "FROM VMObjectIdMap",
                                   RowsReply(Table({"id:int", "ServerId:int", "ObjectId", "ObjectType"},
                                                   {{"73", "5", "vm-12", "VirtualMachine"}})));
        transport.Answer("request_virtualobjectdata", SnapshotReply(rows));
    }

    // Base with "zeta" and the current "Alpha" below it; an orphan whose parent index lies
    // outside the table, a loop and a repeated id.
    static std::vector<SnapshotRow> Chain()
    {
        return {{"snap-3", "", 0xFFFFFFFF, "VirtualMachine"},
                {"snap-1", "Base", 0xFFFFFFFF},
                {"snap-2", "zeta", 1},
                {"snap-3", "Alpha", 1},
                {"snap-4", "orphan", 99},
                {"snap-5", "loop-a", 6},
                {"snap-6", "loop-b", 5},
                {"snap-1", "Dup", 0xFFFFFFFF}};
    }

    // Selects the item of the tree at the path of child indexes.
    void Select(std::initializer_list<int> path)
    {
        QTreeWidgetItem* item = manager.GetTree()->topLevelItem(0);
        for (int index : path) item = item->child(index);
        manager.GetTree()->setCurrentItem(item);
        QCoreApplication::processEvents();
    }

    void Deliver(const CDataTable& changes)
    {
        server.Sink.GetEventManager().Dispatch(server.GetName(), changes);
        QCoreApplication::processEvents();
    }

    int64_t Registrations() { return server.Sink.GetEventManager().GetCount(); }

    CVMSnapshotManager manager;
};
