#include "VimObjects.h"

#include "VimRequest.h"

namespace
{
// A host argument names a host system; empty leaves the choice to vCenter.
std::string HostElement(const std::string& host)
{
    return host.empty() ? "" : VimRefElement("host", {"HostSystem", host});
}

// Runs a call without a result: 0 when done, else the error code (also kept as the last error).
int32_t CallForCode(CVimSoapClient& client, const std::string& method, const VimMoRef& target,
                    const std::string& arguments, std::string& objectError)
{
    try {
        RequireVimSession(client);
        client.Call(method, target, arguments);
        objectError.clear();
        client.SetLastError(VIM_OK, "");
        return 0;
    } catch (const CVimError& error) {
        client.SetLastError(error.Code(), error.what());
        objectError = error.what();
        return error.Code();
    }
}

class CVimVirtualMachine : public IVimVirtualMachine
{
public:
    CVimVirtualMachine(std::shared_ptr<CVimSoapClient> client, VimMoRef ref) : m_client(std::move(client)), m_ref(std::move(ref)) {}

    std::string GetErrorText() override { return m_error; }
    VimTaskPtr PowerOn() override { return Start("PowerOnVM_Task", ""); }
    VimTaskPtr PowerOff() override { return Start("PowerOffVM_Task", ""); }
    VimTaskPtr Suspend() override { return Start("SuspendVM_Task", ""); }
    VimTaskPtr Reset() override { return Start("ResetVM_Task", ""); }
    VimTaskPtr DeleteAllSnapshots() override { return Start("RemoveAllSnapshots_Task", ""); }
    VimTaskPtr CreateSnapshot(const std::string& name, const std::string& description, bool memory, bool quiesce) override
    {
        return Start("CreateSnapshot_Task", VimElement("name", name) + VimElement("description", description) +
                                                VimBoolElement("memory", memory) + VimBoolElement("quiesce", quiesce));
    }
    VimTaskPtr RevertToCurrentSnapshot(const std::string& host, bool suppressPowerOn) override
    {
        return Start("RevertToCurrentSnapshot_Task", HostElement(host) + VimBoolElement("suppressPowerOn", suppressPowerOn));
    }
    std::optional<std::vector<VimSnapshotRecord>> GetSnapshots() override
    {
        RequireVimSession(*m_client);
        const VimRetrieved retrieved = m_client->Retrieve(m_ref, {"snapshot"});
        const xmlNode* info = retrieved.objects.empty() ? nullptr : retrieved.objects[0].Find("snapshot");
        if (!info) return std::nullopt;
        return DecodeSnapshotInfo(info);
    }
    int32_t Unregister() override { return CallForCode(*m_client, "UnregisterVM", m_ref, "", m_error); }

private:
    VimTaskPtr Start(const std::string& method, const std::string& arguments)
    {
        return m_client->StartTask(method, m_ref, arguments, &m_error);
    }

    std::shared_ptr<CVimSoapClient> m_client;
    VimMoRef m_ref;
    std::string m_error;
};

class CVimVirtualApp : public IVimVirtualApp
{
public:
    CVimVirtualApp(std::shared_ptr<CVimSoapClient> client, VimMoRef ref) : m_client(std::move(client)), m_ref(std::move(ref)) {}

    std::string GetErrorText() override { return m_error; }
    VimTaskPtr PowerOn() override { return Start("PowerOnVApp_Task", ""); }
    VimTaskPtr PowerOff(bool force) override { return Start("PowerOffVApp_Task", VimBoolElement("force", force)); }
    VimTaskPtr Suspend() override { return Start("SuspendVApp_Task", ""); }
    VimTaskPtr Unregister() override { return Start("unregisterVApp_Task", ""); }

private:
    VimTaskPtr Start(const std::string& method, const std::string& arguments)
    {
        return m_client->StartTask(method, m_ref, arguments, &m_error);
    }

    std::shared_ptr<CVimSoapClient> m_client;
    VimMoRef m_ref;
    std::string m_error;
};

class CVimSnapshot : public IVimSnapshot
{
public:
    CVimSnapshot(std::shared_ptr<CVimSoapClient> client, VimMoRef ref) : m_client(std::move(client)), m_ref(std::move(ref)) {}

    int32_t Rename(const std::string& name, const std::string& description) override
    {
        std::string error;
        const int32_t code = CallForCode(*m_client, "RenameSnapshot", m_ref,
                                         VimElement("name", name) + VimElement("description", description), error);
        return code == VIM_OK ? 0 : static_cast<int32_t>(static_cast<uint32_t>(code) | 0x80000000u);
    }
    VimTaskPtr Remove(bool removeChildren) override
    {
        return m_client->StartTask("RemoveSnapshot_Task", m_ref, VimBoolElement("removeChildren", removeChildren));
    }
    VimTaskPtr Revert(const std::string& host, bool suppressPowerOn) override
    {
        return m_client->StartTask("RevertToSnapshot_Task", m_ref,
                                   HostElement(host) + VimBoolElement("suppressPowerOn", suppressPowerOn));
    }

private:
    std::shared_ptr<CVimSoapClient> m_client;
    VimMoRef m_ref;
};

class CVimScheduledTask : public IVimScheduledTask
{
public:
    CVimScheduledTask(std::shared_ptr<CVimSoapClient> client, VimMoRef ref) : m_client(std::move(client)), m_ref(std::move(ref)) {}

    void Remove() override { Run("RemoveScheduledTask"); }
    void Run() override { Run("RunScheduledTask"); }

private:
    void Run(const std::string& method)
    {
        std::string error;
        const int32_t code = CallForCode(*m_client, method, m_ref, "", error);
        if (code != 0) throw CVimError(code, error);
    }

    std::shared_ptr<CVimSoapClient> m_client;
    VimMoRef m_ref;
};
}

std::unique_ptr<IVimVirtualMachine> MakeVimVirtualMachine(std::shared_ptr<CVimSoapClient> client, VimMoRef ref)
{
    return std::make_unique<CVimVirtualMachine>(std::move(client), std::move(ref));
}

std::unique_ptr<IVimVirtualApp> MakeVimVirtualApp(std::shared_ptr<CVimSoapClient> client, VimMoRef ref)
{
    return std::make_unique<CVimVirtualApp>(std::move(client), std::move(ref));
}

std::unique_ptr<IVimSnapshot> MakeVimSnapshot(std::shared_ptr<CVimSoapClient> client, VimMoRef ref)
{
    return std::make_unique<CVimSnapshot>(std::move(client), std::move(ref));
}

std::unique_ptr<IVimScheduledTask> MakeVimScheduledTask(std::shared_ptr<CVimSoapClient> client, VimMoRef ref)
{
    return std::make_unique<CVimScheduledTask>(std::move(client), std::move(ref));
}
