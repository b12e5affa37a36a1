// The VMCommands rows a vCenter thread carries out: read the row, check the issuer's right, run
// the command on the vCenter client and, when the issuer waits for it, answer into the row.
#include "VMWareThread.h"

#include "DBChangedData.h"
#include "LogFile.h"
#include "VMWareQuery.h"

#include <functional>
#include <map>

namespace {

// A cell of a parameter row: empty or 0 when the row or the column is missing.
std::string ParamText(const CDataTable& params, int64_t row, const char* column)
{
    // The row check lets callers ask for row 0 of an empty table, as the commands with optional
    // parameters do.
    return row < params.GetRowCount() ? params.GetString(row, column) : std::string();
}

bool ParamFlag(const CDataTable& params, int64_t row, const char* column)
{
    return row < params.GetRowCount() && params.GetInt64(row, column) != 0;
}

// The row's Parameter bytes, whether the column came back as a blob or as text.
CBlob ParameterBytes(const CDataTable& row)
{
    // The blob is tried first and text is used only when it is null. Empty text leaves the bytes
    // null, which RunCommand treats as a command without parameters.
    CBlob bytes = row.GetBlob(0, "Parameter");
    if (bytes.IsNull()) {
        const std::string text = row.GetString(0, "Parameter");
        if (!text.empty()) bytes = CBlob(text);
    }
    return bytes;
}

// A lookup that found nothing ends the command as a failed client call: the row stays unanswered.
[[noreturn]] void ObjectNotFound(IVimServer& client, const std::string& type, const std::string& id)
{
    // Nothing in these functions catches this, so it leaves RunCommand before AnswerCommand is
    // reached.
    throw CVimError(client.GetLastErrorCode(), type + " " + id + " not found: " + client.GetLastErrorText());
}

}  // namespace

// Carries out the row that the change record points to. Failures of client calls are collected in
// the outcome and written once at the end, while a lookup that throws or an early return skips
// that last step.
void CVMWareThread::RunCommand(const dbchanged_data& record)
{
    const int64_t rowId = record.rowkey;
    CDataTable row;
    RunVMWareQuery(m_database, "SELECT * FROM VMCommands WHERE rowid = ?", {rowId}, &row);
    // The row may be gone by the time the notice is handled; then there is nothing to run or
    // answer.
    if (row.GetRowCount() == 0) return;
    const bool waitForAnswer = row.GetInt64(0, "WaitForAnswer") != 0;
    // Issued before the checks and the command, so an early return or a throw further down cannot
    // skip it. A row whose issuer waits is kept, because the answer is written into it.
    if (!waitForAnswer) RunVMWareQuery(m_database, "DELETE FROM VMCommands WHERE id = ?", {rowId});

    CommandOutcome outcome;
    // Tested before the connection, so a waiting issuer is told of the missing right even while
    // vCenter cannot be reached.
    if ((row.GetInt64(0, "Permission") & kRightVMWareOperations) == 0) {
        outcome.returnCode = kVMCommandAccessDenied;
        if (waitForAnswer) AnswerCommand(rowId, outcome);
        return;
    }
    // Has to come before m_client is dereferenced below.
    if (!IsConnected()) return;

    const std::string command = row.GetString(0, "Command");
    const std::string objectType = row.GetString(0, "ObjectType");
    const std::string objectId = row.GetString(0, "ObjectId");
    CDataTable params;
    const CBlob parameter = ParameterBytes(row);
    // A nonzero result means the bytes could not be read as a table, and the command is dropped
    // before any client call. No bytes at all is fine: params stays empty and the commands fall
    // back to empty texts and false flags.
    if (parameter.GetLength() > 0 && params.FromBSTR(parameter) != 0) {
        GetLogFile().Log(LOG_THREADS, "VMCommands row %lld: the parameter is not a table; nothing run\n",
                         static_cast<long long>(rowId));
        return;
    }

    IVimServer& client = *m_client;
    // These lower-case commands are tested before the object type, so renaming a virtual machine
    // goes through the client and not through RunVirtualMachineCommand. The comparison is
    // case-sensitive: "Rename" for a snapshot passes on to its own handler.
    if (command == "rename") {
        // The new name is taken by position, first row and first column, so the column's name does
        // not matter.
        const std::string name =
            params.GetRowCount() > 0 && params.GetColumnCount() > 0 ? params.GetStringAt(0, 0) : std::string();
        // A null task is how the client reports failure; its error text is read straight after the
        // call.
        outcome.task = client.RenameObject(objectType, objectId, name);
        if (!outcome.task) TakeFailure(outcome, client.GetLastErrorText());
    } else if (command == "destroy") {
        outcome.task = client.DestroyObject(objectType, objectId);
        if (!outcome.task) TakeFailure(outcome, client.GetLastErrorText());
    } else if (command == "create") {
        // Each row names its own parent, so one command can create several objects of the same
        // type in different places.
        for (int64_t at = 0; at < params.GetRowCount(); ++at) {
            const std::string parentType = params.GetString(at, "ParentType");
            const std::string parentId = params.GetString(at, "ParentId");
            const std::string name = params.GetString(at, "Name");
            if (objectType == "Datacenter")
                client.CreateDatacenter(parentType, parentId, name);
            else if (objectType == "Folder")
                client.CreateFolder(parentType, parentId, name);
        }
    } else if (objectType == "VirtualMachine") {
        RunVirtualMachineCommand(objectId, command, params, outcome);
    } else if (objectType == "VirtualApp") {
        RunVirtualAppCommand(objectId, command, params, outcome);
    } else if (objectType == "VirtualMachineSnapshot") {
        RunSnapshotCommand(objectId, command, params, outcome);
    } else if (objectType == "ScheduledTask") {
        RunScheduledTaskCommand(objectId, command);
    }
    // Also reached when no branch matched; the outcome is then answered as it was constructed.
    if (waitForAnswer) AnswerCommand(rowId, outcome);
}

void CVMWareThread::RunVirtualMachineCommand(const std::string& objectId, const std::string& command,
                                             const CDataTable& params, CommandOutcome& outcome)
{
    const std::unique_ptr<IVimVirtualMachine> machine = m_client->GetVirtualMachine(objectId);
    if (!machine) ObjectNotFound(*m_client, "VirtualMachine", objectId);
    IVimVirtualMachine& vm = *machine;
    // Holds the commands that take no arguments and return a task, so they can share one call and
    // one failure check. A command with arguments or another return type needs its own branch
    // below.
    static const std::map<std::string, VimTaskPtr (IVimVirtualMachine::*)()> plain = {
        {"PowerOn", &IVimVirtualMachine::PowerOn},
        {"PowerOff", &IVimVirtualMachine::PowerOff},
        {"Suspend", &IVimVirtualMachine::Suspend},
        {"Reset", &IVimVirtualMachine::Reset},
        {"DeleteAllSnapshots", &IVimVirtualMachine::DeleteAllSnapshots},
    };
    if (const auto call = plain.find(command); call != plain.end()) {
        outcome.task = (vm.*(call->second))();
        if (!outcome.task) TakeFailure(outcome, vm.GetErrorText());
    } else if (command == "Unregister") {
        // Returns a status, 0 for success, and starts no task. A success therefore leaves the task
        // null, and AnswerCommand marks the row as answered at once.
        if (vm.Unregister() != 0) TakeFailure(outcome, vm.GetErrorText());
    } else if (command == "CreateSnapshot") {
        // One snapshot per row; the last row's task is the answer.
        for (int64_t at = 0; at < params.GetRowCount(); ++at) {
            // With no parameter rows the loop does not run and no snapshot is taken.
            outcome.task = vm.CreateSnapshot(ParamText(params, at, "Name"), ParamText(params, at, "Description"),
                                             ParamFlag(params, at, "IncludeMemory"),
                                             ParamFlag(params, at, "QuiesceFileSystem"));
            if (!outcome.task) TakeFailure(outcome, vm.GetErrorText());
        }
    } else if (command == "RevertToCurrentSnapshot") {
        // Without a parameter row the host is empty and SuppressPowerOn is false.
        outcome.task =
            vm.RevertToCurrentSnapshot(ParamText(params, 0, "Host"), ParamFlag(params, 0, "SuppressPowerOn"));
        if (!outcome.task) TakeFailure(outcome, vm.GetErrorText());
    }
}

void CVMWareThread::RunVirtualAppCommand(const std::string& objectId, const std::string& command, const CDataTable&,
                                         CommandOutcome& outcome)
{
    const std::unique_ptr<IVimVirtualApp> app = m_client->GetVirtualApp(objectId);
    if (!app) ObjectNotFound(*m_client, "VirtualApp", objectId);
    // Lambdas are used because PowerOff takes an argument and would not fit a table of plain
    // member pointers. Unregister returns a task here, unlike the one for virtual machines.
    static const std::map<std::string, std::function<VimTaskPtr(IVimVirtualApp&)>> calls = {
        {"PowerOn", [](IVimVirtualApp& a) { return a.PowerOn(); }},
        {"PowerOff", [](IVimVirtualApp& a) { return a.PowerOff(false); }},
        {"Suspend", [](IVimVirtualApp& a) { return a.Suspend(); }},
        {"Unregister", [](IVimVirtualApp& a) { return a.Unregister(); }},
    };
    const auto call = calls.find(command);
    // An unknown command leaves the outcome untouched; going on would dereference the end
    // iterator.
    if (call == calls.end()) return;
    outcome.task = call->second(*app);
    if (!outcome.task) TakeFailure(outcome, app->GetErrorText());
}

void CVMWareThread::RunSnapshotCommand(const std::string& objectId, const std::string& command,
                                       const CDataTable& params, CommandOutcome& outcome)
{
    const std::unique_ptr<IVimSnapshot> snapshot = m_client->GetSnapshot(objectId);
    if (!snapshot) return;
    if (command == "Rename") {
        if (snapshot->Rename(ParamText(params, 0, "Name"), ParamText(params, 0, "Description")) != 0)
            TakeFailure(outcome, m_client->GetLastErrorText());
        // Rename gives a status and no task, so it must leave here: the null-task check at the end
        // would turn a success into a failure.
        return;
    }
    if (command == "RevertTo")
        outcome.task = snapshot->Revert(ParamText(params, 0, "Host"), ParamFlag(params, 0, "SuppressPowerOn"));
    else if (command == "Delete")
        outcome.task = snapshot->Remove(ParamFlag(params, 0, "RemoveChildren"));
    else
        return;
    // Only RevertTo and Delete get this far, so a null task means that the client refused the
    // call.
    if (!outcome.task) TakeFailure(outcome, m_client->GetLastErrorText());
}

void CVMWareThread::RunScheduledTaskCommand(const std::string& objectId, const std::string& command)
{
    const std::unique_ptr<IVimScheduledTask> task = m_client->GetScheduledTask(objectId);
    if (!task) return;
    if (command == "Delete")
        task->Remove();
    else if (command == "Run")
        task->Run();
}

void CVMWareThread::TakeFailure(CommandOutcome& outcome, const std::string& text)
{
    // Sets the top bit so that the stored code is negative whatever the client reported: 5 becomes
    // 0x80000005, which is -2147483643. Even an error code of 0 is then still told apart from
    // success.
    outcome.returnCode = static_cast<int32_t>(static_cast<uint32_t>(m_client->GetLastErrorCode()) | 0x80000000u);
    outcome.answer = text;
}

void CVMWareThread::AnswerCommand(int64_t rowId, const CommandOutcome& outcome)
{
    // With a task the row gets its id and type but is not marked as answered, since the work has
    // only been started. Without one the result is final, so the job id is -1 and Answered is set.
    // The values must stay in the order of the question marks.
    if (outcome.task) {
        RunVMWareQuery(m_database, "UPDATE VMCommands SET JobId = ?, ReturnCode = ?, JobType = ? WHERE rowid = ?",
                       {outcome.task->GetId(), int64_t{outcome.returnCode}, outcome.task->GetType(), rowId});
    } else {
        RunVMWareQuery(m_database,
                       "UPDATE VMCommands SET JobId = '-1', ReturnCode = ?, Answered = 1, Answer = ? WHERE rowid = ?",
                       {int64_t{outcome.returnCode}, outcome.answer, rowId});
    }
}
