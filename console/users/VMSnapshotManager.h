#pragma once
// Dialog 742: one virtual machine's snapshot tree as the vCenter server reports it, and the
// commands on it (revert, delete, delete all, rename), queued as `VMCommands` rows. A followed
// command keeps the dialog busy until its vCenter job reports "success"; the change records of
// the command row (1026) and of its job (1025) reach the dialog as posted messages.
#include "DataTable.h"
#include "ServerRef.h"
#include "StringTree.h"
#include "TreeCtrlEx3.h"

#include <QObject>

#include <cstdint>
#include <memory>
#include <string>

class CPostTarget;
class CPostedMessage;
class QDialog;
struct TableChangeMessage;

class CVMSnapshotManager : public QObject
{
public:
    explicit CVMSnapshotManager(QWidget* parent = nullptr);
    ~CVMSnapshotManager() override;

    int DoModal();
    void LoadSnapshots();
    void OnSelectionChanged();
    void OnRevertTo();
    void OnDelete();
    void OnDeleteAll();
    void OnEdit();
    void OnSchedule();
    void OnJobChanged(const TableChangeMessage& change);
    void OnCommandChanged(const TableChangeMessage& change);

    // Set by the caller before DoModal; held by reference, as the server may be removed from the
    // console while the dialog or one of its questions is open.
    CServerRef Server;
    int64_t MachineId = -1;

    // From the machine's `VMObjectIdMap` row.
    int64_t ServerId = 0;
    std::string ObjectType;
    std::string ObjectId;
    std::string RootText;
    std::string CurrentSnapshotId;
    CDataTable Snapshots;
    CStringTree Hierarchy;
    // The followed command's row id (-1: none) and its vCenter job.
    int64_t CommandId = -1;
    std::string JobId;

    QDialog* GetDialog() const { return m_dialog; }
    CTreeCtrlEx3<std::string>* GetTree() const { return m_tree; }

protected:
    void customEvent(QEvent* event) override;

private:
    // The selected snapshot's row, -1 for the root, the marker or nothing.
    int64_t SelectedRow() const;
    void EnableCommands(bool enable);
    // Queues a command the dialog follows to the end of its job.
    void StartFollowed(const std::string& command, const std::string& objectType, const std::string& objectId,
                       const CDataTable* parameters);
    void Close();

    QWidget* m_parent;
    std::shared_ptr<CPostTarget> m_target;
    QDialog* m_dialog = nullptr;
    CTreeCtrlEx3<std::string>* m_tree = nullptr;
};
