// Task, snapshot and scheduled-task data objects as the records the readers take.
#include "VimReply.h"

#include <cerrno>
#include <cstdlib>
#include <utility>

// Reads an optional number: a missing or empty element gives 0, anything else must be a whole
// 32-bit number or the reply is rejected. The field name only serves the error text.
static int32_t ParseInt32(const xmlNode* node, const char* field)
{
    const std::string text = VimXmlText(node);
    if (!node || text.empty()) return 0;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text.c_str(), &end, 10);
    // "12x" fails because the end pointer stops at the x. "2147483648" fits a long long but is one
    // above INT32_MAX, so the range check rejects it.
    if (errno != 0 || *end != '\0' || value < INT32_MIN || value > INT32_MAX)
        throw CVimError(VIM_MALFORMED_REPLY, std::string("Malformed vCenter reply: ") + field + " is no 32-bit number");
    return static_cast<int32_t>(value);
}

std::vector<std::pair<std::string, std::string>> DecodeTaskInfo(const xmlNode* info)
{
    std::vector<std::pair<std::string, std::string>> fields;
    // The node decides whether a field appears, not its text: an element that is present but empty
    // still gives an entry. The text argument is worked out even for an absent node and then
    // dropped.
    const auto add = [&fields](const char* name, const xmlNode* node, std::string text) {
        if (node) fields.emplace_back(name, std::move(text));
    };
    // The readable message is preferred, and the descriptionId stands in when there is none.
    // Either way the reader finds it under the one name Description.
    const xmlNode* description = VimXmlChild(VimXmlChild(info, "description"), "message");
    if (description)
        add("Description", description, VimXmlText(description));
    else
        add("Description", VimXmlChild(info, "descriptionId"), VimXmlChildText(info, "descriptionId"));
    add("Target", VimXmlChild(info, "entityName"), VimXmlChildText(info, "entityName"));
    add("State", VimXmlChild(info, "state"), VimXmlChildText(info, "state"));
    add("Progress", VimXmlChild(info, "progress"), VimXmlChildText(info, "progress"));
    const xmlNode* error = VimXmlChild(info, "error");
    // The entry appears whenever the task has an error element, so a failure without a message is
    // still visible.
    add("Error", error, VimXmlChildText(error, "localizedMessage"));
    const xmlNode* reason = VimXmlChild(info, "reason");
    add("InitiatedBy", reason, VimXmlChildText(reason, "userName"));
    for (const auto& [element, name] : {std::pair{"queueTime", "QueueTime"}, std::pair{"startTime", "StartTime"},
                                        std::pair{"completeTime", "CompleteTime"}})
        add(name, VimXmlChild(info, element), VimXmlChildText(info, element));
    return fields;
}

// For a root A with children B and C, and D below B, the records are 0 machine, 1 A (parent -1), 2
// B (parent 1), 3 D (parent 2) and 4 C (parent 1). A parent thus comes before its children.
std::vector<VimSnapshotRecord> DecodeSnapshotInfo(const xmlNode* info)
{
    std::vector<VimSnapshotRecord> records;
    // The machine's current state leads, naming the snapshot it runs from; the snapshots' parent
    // indexes count it.
    VimSnapshotRecord machine;
    machine.type = "VirtualMachine";
    // Without a current snapshot the id is left unset.
    if (const xmlNode* current = VimXmlChild(info, "currentSnapshot")) machine.id = DecodeMoRef(current).value;
    records.push_back(std::move(machine));
    // Pre-order without recursion, so a deep tree cannot exhaust the stack.
    std::vector<std::pair<const xmlNode*, int32_t>> pending;
    const auto push = [&pending](const std::vector<xmlNode*>& trees, int32_t parent) {
        // Pushed in reverse, because the last entry is taken first: siblings then come out in the
        // order of the reply.
        for (auto tree = trees.rbegin(); tree != trees.rend(); ++tree) pending.emplace_back(*tree, parent);
    };
    // Root snapshots get -1, not 0, although record 0 is the machine.
    push(VimXmlChildren(info, "rootSnapshotList"), -1);
    while (!pending.empty()) {
        // A copy, not a reference: pop_back on the next line destroys the entry.
        const auto [tree, parent] = pending.back();
        pending.pop_back();
        const xmlNode* snapshot = VimXmlChild(tree, "snapshot");
        // One bad node rejects the whole reply, as leaving it out would leave its children without
        // a parent.
        if (!snapshot) throw CVimError(VIM_MALFORMED_REPLY, "Malformed vCenter reply: snapshot tree without snapshot");
        const VimMoRef ref = DecodeMoRef(snapshot);
        VimSnapshotRecord record;
        record.type = ref.type;
        record.id = ref.value;
        record.createTime = VimXmlChildText(tree, "createTime");
        record.name = VimXmlChildText(tree, "name");
        record.description = VimXmlChildText(tree, "description");
        record.snapshotId = ParseInt32(VimXmlChild(tree, "id"), "a snapshot id");
        record.powerState = VimXmlChildText(tree, "state");
        record.parentIndex = parent;
        records.push_back(std::move(record));
        // The record was just appended, so size minus one is its own index and becomes the parent
        // index of its children. They go on top of the pending siblings, which gives the
        // pre-order.
        push(VimXmlChildren(tree, "childSnapshotList"), static_cast<int32_t>(records.size() - 1));
    }
    return records;
}

// An absent reference leaves both strings as they were, while one that is present must decode or
// DecodeMoRef throws.
static void ReadRef(const xmlNode* node, std::string& type, std::string& id)
{
    if (!node) return;
    const VimMoRef ref = DecodeMoRef(node);
    type = ref.type;
    id = ref.value;
}

// Only the info itself is required. The references, the progress and the error may be missing
// without failing the record.
VimScheduledTaskRecord DecodeScheduledTaskInfo(const xmlNode* info, const VimMoRef& task)
{
    if (!info) throw CVimError(VIM_MALFORMED_REPLY, "Malformed vCenter reply: scheduled task without info");
    VimScheduledTaskRecord record;
    record.description = VimXmlChildText(info, "description");
    // Only the text "true" counts as enabled; other text or a missing element gives 0.
    record.enabled = VimXmlChildText(info, "enabled") == "true" ? 1 : 0;
    record.name = VimXmlChildText(info, "name");
    record.notification = VimXmlChildText(info, "notification");
    ReadRef(VimXmlChild(info, "entity"), record.entityType, record.entityId);
    ReadRef(VimXmlChild(info, "taskObject"), record.taskObjectType, record.taskObjectId);
    // Taken from the reference that the caller asked for, not from the info.
    record.scheduledTaskType = task.type;
    record.scheduledTaskId = task.value;
    record.error = VimXmlChildText(VimXmlChild(info, "error"), "localizedMessage");
    record.lastModifiedTime = VimXmlChildText(info, "lastModifiedTime");
    record.lastModifiedUser = VimXmlChildText(info, "lastModifiedUser");
    record.nextRunTime = VimXmlChildText(info, "nextRunTime");
    record.prevRunTime = VimXmlChildText(info, "prevRunTime");
    // Missing progress gives 0, the same as a task that has just begun.
    record.progress = ParseInt32(VimXmlChild(info, "progress"), "a scheduled task's progress");
    record.state = VimXmlChildText(info, "state");
    const xmlNode* action = VimXmlChild(info, "action");
    // The action's arguments depend on its type, so the type is kept with them.
    record.actionType = VimXmlType(action);
    for (const xmlNode* argument : VimXmlChildren(action, "argument")) {
        const xmlNode* value = VimXmlChild(argument, "value");
        // Arguments keep their order in the reply. Type and text are stored together, since the
        // text alone does not tell the number 5 from the string "5".
        record.arguments.push_back({VimXmlType(value), VimValueText(value)});
    }
    return record;
}
