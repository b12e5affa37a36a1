// The vim25 backend of IVimServer.
#include "VimObjects.h"
#include "VimRequest.h"
#include "VimTraversal.h"

#include <map>

namespace
{
// Keeps the update filters and storage figures of one session and sends its calls through the
// shared client. Failures are reported in two ways. Object lookups, creation, tasks and the
// session text catch CVimError and return null, false or an empty string with the last error set.
// Inventory, updates and scheduled tasks return nullopt without a login but let a CVimError from a
// call pass to the caller.
class CVimServer : public IVimServer
{
public:
    explicit CVimServer(std::shared_ptr<CVimSoapClient> client) : m_client(std::move(client)) {}

    // Filters, version and storage figures belong to the previous session, so they go before the
    // login is tried, whether or not it succeeds.
    int32_t Connect(const std::string& address, const std::string& user, const std::string& password) override
    {
        m_filters.clear();
        m_version.clear();
        m_storage.clear();
        return m_client->Login(address, user, password) ? 1 : 0;
    }
    void Disconnect() override
    {
        // Filters end with their session on the server, so they are only forgotten here and not
        // destroyed one by one. This comes before Logout, which can throw.
        m_filters.clear();
        m_client->Logout();
    }
    int32_t GetLastErrorCode() override { return m_client->LastErrorCode(); }
    std::string GetLastErrorText() override { return m_client->LastErrorText(); }

    // Costs a round trip, because the object is looked up before it is handed out. Null means the
    // lookup failed, and the last error says why.
    std::unique_ptr<IVimVirtualMachine> GetVirtualMachine(const std::string& id) override
    {
        return Exists({"VirtualMachine", id}) ? MakeVimVirtualMachine(m_client, {"VirtualMachine", id}) : nullptr;
    }
    std::unique_ptr<IVimVirtualApp> GetVirtualApp(const std::string& id) override
    {
        return Exists({"VirtualApp", id}) ? MakeVimVirtualApp(m_client, {"VirtualApp", id}) : nullptr;
    }
    std::unique_ptr<IVimSnapshot> GetSnapshot(const std::string& id) override
    {
        return Exists({"VirtualMachineSnapshot", id}) ? MakeVimSnapshot(m_client, {"VirtualMachineSnapshot", id}) : nullptr;
    }
    std::unique_ptr<IVimScheduledTask> GetScheduledTask(const std::string& id) override
    {
        return Exists({"ScheduledTask", id}) ? MakeVimScheduledTask(m_client, {"ScheduledTask", id}) : nullptr;
    }

    // Reads the whole inventory in pages and links it only when the last page is in.
    std::optional<std::vector<VimInventoryRecord>> GetInventory() override
    {
        if (!m_client->LoggedIn()) return std::nullopt;
        // The first propSet covers all managed entities through their base type. The second adds
        // childType, which only folders have.
        const std::string spec = "<specSet><propSet><type>ManagedEntity</type><pathSet>name</pathSet>"
                                 "<pathSet>parent</pathSet></propSet><propSet><type>Folder</type>"
                                 "<pathSet>childType</pathSet></propSet>" +
                                 VimInventoryObjectSet(m_client->Content().rootFolder) + "</specSet><options/>";
        const VimMoRef& collector = m_client->Content().propertyCollector;
        std::string token;
        VimReply reply = m_client->Call("RetrievePropertiesEx", collector, spec);
        std::vector<VimInventoryItem> items = DecodeInventoryObjects(DecodeRetrieveResult(reply.response, token));
        // Each decode overwrites the token, so the loop ends with the page that carries none. The
        // decoded items hold their own strings, which lets reply be replaced by the next page.
        while (!token.empty()) {
            reply = m_client->Call("ContinueRetrievePropertiesEx", collector, VimElement("token", token));
            std::vector<VimInventoryItem> page = DecodeInventoryObjects(DecodeRetrieveResult(reply.response, token));
            std::move(page.begin(), page.end(), std::back_inserter(items));
        }
        // Parents are resolved over all pages together, since a child on the first page may have
        // its parent on the second.
        return IndexInventory(std::move(items));
    }

    // Polls once for all filters. Nullopt means there is no login or no filter, while an empty
    // vector means that nothing has changed.
    std::optional<std::vector<VimUpdateRecord>> GetUpdates() override
    {
        if (!m_client->LoggedIn() || m_filters.empty()) return std::nullopt;
        // The map turned round: updates name their filter, and the decoder needs the kind that
        // belongs to it.
        std::map<std::string, int32_t> kinds;
        for (const auto& [kind, filter] : m_filters) kinds[filter] = kind;
        std::vector<VimUpdateRecord> records;
        // A truncated set is followed at once by the rest.
        for (bool more = true; more;) {
            // A maximum wait of 0 seconds makes the server answer at once instead of holding the
            // call until something changes. An empty version, as after Connect, asks for the full
            // current state.
            const VimReply reply = m_client->Call("WaitForUpdatesEx", m_client->Content().propertyCollector,
                                                  VimElement("version", m_version) +
                                                      "<options><maxWaitSeconds>0</maxWaitSeconds></options>");
            // Moves m_version on, so that the next round, or the next GetUpdates, continues after
            // this batch.
            std::vector<VimUpdateRecord> batch = DecodeUpdateSet(reply.response, kinds, m_version);
            std::move(batch.begin(), batch.end(), std::back_inserter(records));
            more = VimXmlChildText(VimXmlChild(reply.response, "returnval"), "truncated") == "true";
        }
        AddProvisionedStorage(records);
        // The handler runs on the calling thread before the records are returned. Its count is
        // taken after the storage step, so it matches what the caller gets.
        if (!records.empty() && m_updateAvailable) m_updateAvailable(static_cast<int32_t>(records.size()));
        return records;
    }

    // Creates the property filter for one kind of update. A kind that already has a filter is left
    // as it is, so repeated calls do not pile up filters on the server.
    void StartUpdates(int32_t kind) override
    {
        RequireVimSession(*m_client);
        if (m_filters.count(kind)) return;
        const VimServiceContent& content = m_client->Content();
        std::string spec;
        if (kind == VIM_UPDATES_TASKS) {
            // The task manager is only the starting point: skip keeps it out of the results, and
            // the traversal leads to the tasks in its recentTask list.
            spec = "<propSet><type>Task</type><pathSet>info</pathSet></propSet><objectSet>" +
                   VimRefElement("obj", content.taskManager) + VimBoolElement("skip", true) +
                   "<selectSet xsi:type=\"TraversalSpec\"><name>recentTasks</name><type>TaskManager</type>"
                   "<path>recentTask</path><skip>false</skip></selectSet></objectSet>";
        } else if (kind == VIM_UPDATES_PROPERTIES) {
            // The paths come from the table of watched properties, so a path added there is
            // watched without a change here.
            spec = "<propSet><type>VirtualMachine</type>";
            for (const VimWatchedProperty& watched : VimWatchedProperties()) spec += VimElement("pathSet", watched.vimPath);
            spec += "</propSet>" + VimInventoryObjectSet(content.rootFolder);
        } else if (kind == VIM_UPDATES_INVENTORY) {
            spec = "<propSet><type>ManagedEntity</type><pathSet>name</pathSet><pathSet>parent</pathSet></propSet>" +
                   VimInventoryObjectSet(content.rootFolder);
        } else {
            throw CVimError(VIM_MALFORMED_REPLY, "Unknown update kind " + std::to_string(kind));
        }
        // Without partial updates, a change inside a nested property is reported as the whole
        // property, so the decoder needs no merging.
        const VimReply reply = m_client->Call("CreateFilter", content.propertyCollector,
                                              "<spec>" + spec + "</spec>" + VimBoolElement("partialUpdates", false));
        // Stored only once the server has returned the filter. If the call throws, the kind stays
        // free and can be started again.
        m_filters[kind] = DecodeReturnedMoRef(reply.response).value;
    }

    // Does nothing for a kind that was not started. The entry is removed before the session check
    // and the call, so the kind counts as stopped here even when either of them throws.
    void StopUpdates(int32_t kind) override
    {
        const auto filter = m_filters.find(kind);
        if (filter == m_filters.end()) return;
        // Copied first, because erasing the entry ends the string that the iterator points to.
        const std::string value = filter->second;
        m_filters.erase(filter);
        RequireVimSession(*m_client);
        m_client->Call("DestroyPropertyFilter", {"PropertyFilter", value}, "");
    }

    // StartTask checks the session and records any failure, so this returns null instead of
    // throwing. A task pointer means the server accepted the rename, not that it has finished.
    VimTaskPtr RenameObject(const std::string& type, const std::string& id, const std::string& name) override
    {
        return m_client->StartTask("Rename_Task", {type, id}, VimElement("newName", name));
    }
    VimTaskPtr DestroyObject(const std::string& type, const std::string& id) override
    {
        return m_client->StartTask("Destroy_Task", {type, id}, "");
    }
    // Creating a datacenter or folder is no task in vim25: the reply already names the new object.
    // The id is returned directly, or an empty string on failure.
    std::string CreateDatacenter(const std::string& parentType, const std::string& parentId, const std::string& name) override
    {
        return Create("CreateDatacenter", {parentType, parentId}, name);
    }
    std::string CreateFolder(const std::string& parentType, const std::string& parentId, const std::string& name) override
    {
        return Create("CreateFolder", {parentType, parentId}, name);
    }

    // Asks the server rather than the local flag, so it costs a call but also notices a session
    // that has ended there.
    int32_t IsConnected() override { return GetSessionText().empty() ? 0 : 1; }
    std::string GetSessionText() override
    {
        try {
            RequireVimSession(*m_client);
            // Must stay in scope until the texts are read, because session points into its reply.
            const VimRetrieved retrieved = m_client->Retrieve(m_client->Content().sessionManager, {"currentSession"});
            const xmlNode* session = retrieved.objects.empty() ? nullptr : retrieved.objects[0].Find("currentSession");
            if (!session) return "";
            // Who and since when; the session key stays private.
            return VimXmlChildText(session, "userName") + " since " + VimXmlChildText(session, "loginTime");
        } catch (const CVimError& error) {
            m_client->SetLastError(error.Code(), error.what());
            return "";
        }
    }

    std::optional<std::vector<VimScheduledTaskRecord>> GetScheduledTasks(const std::string& objectType,
                                                                         const std::string& objectId) override
    {
        if (!m_client->LoggedIn()) return std::nullopt;
        const std::string entity = objectId.empty() ? "" : VimRefElement("obj", {objectType, objectId});
        const VimReply reply = m_client->Call("RetrieveEntityScheduledTask", m_client->Content().scheduledTaskManager, entity);
        std::vector<VimScheduledTaskRecord> records;
        // One more call per task, so 20 tasks cost 21 calls. A task whose answer holds no object
        // is left out, but a fault on one task ends the whole method.
        for (const VimMoRef& task : DecodeReturnedMoRefs(reply.response)) {
            const VimRetrieved retrieved = m_client->Retrieve(task, {"info"});
            if (retrieved.objects.empty()) continue;
            records.push_back(DecodeScheduledTaskInfo(retrieved.objects[0].Find("info"), task));
        }
        return records;
    }

    // There is one handler. A later subscription replaces it, and an empty one turns the notice
    // off.
    void SubscribeUpdateAvailable(UpdateAvailableHandler handler) override { m_updateAvailable = std::move(handler); }
    void Abort() override { m_client->Abort(); }
    void AbortCallsLongerThan(std::chrono::milliseconds limit) override { m_client->AbortCallsLongerThan(limit); }

private:
    // Turns an answer without objects into a fault, so that it takes the same path as a failed
    // call. The last error is set either way, and nothing derived from CVimError leaves this
    // method.
    bool Exists(const VimMoRef& ref)
    {
        try {
            RequireVimSession(*m_client);
            const VimRetrieved retrieved = m_client->Retrieve(ref, {"name"});
            if (retrieved.objects.empty()) throw CVimFault("ManagedObjectNotFound", "The object " + ref.value + " does not exist");
            m_client->SetLastError(VIM_OK, "");
            return true;
        } catch (const CVimError& error) {
            m_client->SetLastError(error.Code(), error.what());
            return false;
        }
    }

    // The common part of the create methods. The id is taken before the last error is reset, so a
    // reply without a reference counts as a failure too.
    std::string Create(const std::string& method, const VimMoRef& parent, const std::string& name)
    {
        try {
            RequireVimSession(*m_client);
            const std::string id = DecodeReturnedMoRef(m_client->Call(method, parent, VimElement("name", name)).response).value;
            m_client->SetLastError(VIM_OK, "");
            return id;
        } catch (const CVimError& error) {
            m_client->SetLastError(error.Code(), error.what());
            return "";
        }
    }

    // vCenter reports committed and uncommitted storage; provisioned is their sum.
    void AddProvisionedStorage(std::vector<VimUpdateRecord>& records)
    {
        // Rebuilt in a new vector, because one committed record becomes two. With 100 committed
        // and 0 uncommitted bytes known, an update to 50 uncommitted gives one record,
        // ProvisionedStorage 150. An update to 120 committed then gives CommittedStorage 120 and
        // ProvisionedStorage 170.
        std::vector<VimUpdateRecord> result;
        result.reserve(records.size());
        for (VimUpdateRecord& record : records) {
            const bool committed = record.property == "CommittedStorage", uncommitted = record.property == "UncommittedStorage";
            if (record.kind != VIM_UPDATES_PROPERTIES || (!committed && !uncommitted)) {
                // A machine that leaves the filter takes its figures along, so old numbers do not
                // enter a later sum under the same id.
                if (record.kind == VIM_UPDATES_PROPERTIES && record.operation == VIM_OP_LEAVE) m_storage.erase(record.objectId);
                result.push_back(std::move(record));
                continue;
            }
            // The first record of a machine creates the pair as 0 and 0, so until the other half
            // arrives the sum is just the one known figure.
            auto& [committedBytes, uncommittedBytes] = m_storage[record.objectId];
            (committed ? committedBytes : uncommittedBytes) = std::strtoll(record.value.c_str(), nullptr, 10);
            // Copied before the original is moved away below, so it keeps the same object, kind
            // and operation.
            VimUpdateRecord provisioned = record;
            provisioned.property = "ProvisionedStorage";
            provisioned.value = std::to_string(committedBytes + uncommittedBytes);
            // The uncommitted figure is not passed on by itself; it only shows in the sum.
            if (committed) result.push_back(std::move(record));
            result.push_back(std::move(provisioned));
        }
        records = std::move(result);
    }

    std::shared_ptr<CVimSoapClient> m_client;
    std::map<int32_t, std::string> m_filters;  // update kind to filter
    // One version for all filters, as the collector reports them together.
    std::string m_version;
    // Committed and uncommitted bytes by object id. They are kept between calls because an update
    // may bring only one of the two.
    std::map<std::string, std::pair<long long, long long>> m_storage;
    UpdateAvailableHandler m_updateAvailable;
};
}

// Returns null when the HTTP handle could not be set up, so the caller must check before using the
// server.
std::unique_ptr<IVimServer> CreateVimServer()
{
    auto client = std::make_shared<CVimSoapClient>();
    if (!client->Valid()) return nullptr;
    return std::make_unique<CVimServer>(std::move(client));
}
