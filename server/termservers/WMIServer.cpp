#include "WMIServer.h"

#include "TimeEx.h"
#include "WMIClassObject.h"
#include "WMIEnumerator.h"

namespace
{
HRESULT SuccessAsZero(HRESULT result) { return FAILED(result) ? result : S_OK; }

// A quote or backslash in a key value is escaped, so the name cannot name another object.
std::string EscapePathValue(const std::string& value)
{
    std::string escaped;
    for (char c : value)
    {
        if (c == '"' || c == '\\') escaped += '\\';
        escaped += c;
    }
    return escaped;
}
}  // namespace

WMIServer::WMIServer(std::shared_ptr<IWmiPort> port, const std::string& server, const std::string& domain,
                     const std::string& user, const std::string& password)
    : WMIInterface(std::move(port), server, domain, user, password)
{
}

HRESULT WMIServer::Open(const std::string& server) { return SuccessAsZero(WMIInterface::Open(server)); }

HRESULT WMIServer::Open(const std::string& server, const std::string& domain, const std::string& user,
                        const std::string& password)
{
    return SuccessAsZero(WMIInterface::Open(server, domain, user, password));
}

HRESULT WMIServer::Connect() { return SuccessAsZero(WMIInterface::Connect()); }

bool WMIServer::GetProcesses(WTSProcessList& processes)
{
    if (!IsConnected()) return false;
    WMIEnumerator walk(*this, "Win32_Process");
    if (FAILED(walk.Begin())) return false;
    const double now = GetCurrentOleDate();
    while (const WMIClassObject* instance = walk.Next())
    {
        auto process = std::make_unique<WTS_PROCESS_INFORMATION>();
        instance->GetUInt32("ProcessId", process->processId);
        instance->GetUInt32("SessionId", process->sessionId);
        instance->GetString("Name", process->processName);
        instance->GetInt64("KernelModeTime", process->kernelModeTime);
        instance->GetInt64("UserModeTime", process->userModeTime);
        process->timeStamp = now;
        process->serverName = GetServerName();
        processes.push_back(std::move(process));
    }
    return !walk.Failed();
}

bool WMIServer::ReadProcessorInventory()
{
    WMIEnumerator walk(*this, "Win32_Processor");
    if (FAILED(walk.Begin())) return false;
    uint32_t clockSum = 0;
    while (const WMIClassObject* instance = walk.Next())
    {
        auto processor = std::make_unique<WTS_PROCESSOR_INFORMATION>();
        instance->GetString("DeviceId", processor->deviceId);
        instance->GetUInt32("CurrentClockSpeed", processor->clockSpeed);
        instance->GetUInt32("ExtClock", processor->busClockSpeed);
        instance->GetUInt32("Availability", processor->availability);
        instance->GetString("Manufacturer", processor->manufacturer);
        instance->GetString("Name", processor->name);
        instance->GetUInt32("L2CacheSize", processor->l2CacheSize);
        processor->serverName = GetServerName();
        clockSum += processor->clockSpeed;
        m_processors.push_back(std::move(processor));
    }
    if (walk.Failed())
    {
        m_processors.clear();
        return false;
    }
    auto total = std::make_unique<WTS_PROCESSOR_INFORMATION>();
    total->deviceId = "CPU_Total";
    total->clockSpeed = clockSum;
    total->serverName = GetServerName();
    m_processors.push_back(std::move(total));
    return true;
}

void WMIServer::SampleProcessor(const WMIClassObject& instance)
{
    std::string name;
    instance.GetString("Name", name);
    const std::string key = "CPU" + name;
    WTS_PROCESSOR_INFORMATION* record = nullptr;
    for (const auto& processor : m_processors)
        if (processor->deviceId == key)
        {
            record = processor.get();
            break;
        }
    if (!record) return;

    int64_t sampleTime = 0;
    int64_t perfTime = 0;
    const bool haveSampleTime = instance.GetInt64("TimeStamp_Sys100NS", sampleTime);
    const bool havePerfTime = instance.GetInt64("Timestamp_PerfTime", perfTime);
    if (record->performanceFrequency == 0)
    {
        int64_t frequency = 0;
        if (instance.GetInt64("Frequency_PerfTime", frequency)) record->performanceFrequency = uint64_t(frequency);
    }
    // A raw value that cannot be read gives its counter no sample this pass.
    auto sample = [&](const char* property, WMIPerfCounter& counter, double& rate) {
        int64_t raw = 0;
        if (haveSampleTime && instance.GetInt64(property, raw)) counter.AddSample(raw, sampleTime);
        rate = counter.GetValue();
    };
    sample("PercentProcessorTime", record->processTimeCounter, record->processTime);
    sample("PercentUserTime", record->userTimeCounter, record->userTime);
    sample("PercentPrivilegedTime", record->privilegedTimeCounter, record->privilegedTime);
    // No frequency yet: up time 0 rather than a division by 0.
    if (record->performanceFrequency == 0)
        record->upTime = 0;
    else if (havePerfTime)
        record->upTime = uint64_t(perfTime) / record->performanceFrequency;
}

bool WMIServer::GetProcessors(WTSProcessorList& processors)
{
    if (!IsConnected()) return false;
    if (m_processors.empty() && !ReadProcessorInventory()) return false;
    WMIEnumerator walk(*this, "Win32_PerfRawData_PerfOS_Processor");
    if (FAILED(walk.Begin())) return false;
    while (const WMIClassObject* instance = walk.Next()) SampleProcessor(*instance);
    if (walk.Failed()) return false;
    const double now = GetCurrentOleDate();
    for (const auto& processor : m_processors)
    {
        auto copy = std::make_unique<WTS_PROCESSOR_INFORMATION>(*processor);
        copy->timeStamp = now;
        processors.push_back(std::move(copy));
    }
    return true;
}

bool WMIServer::GetSessionCounts(WTS_SESSIONS& sessions)
{
    if (!IsConnected()) return false;
    WMIEnumerator walk(*this, "Win32_PerfRawData_TermService_TerminalServices");
    if (FAILED(walk.Begin())) return false;
    const double now = GetCurrentOleDate();
    const WMIClassObject* instance = walk.Next();
    if (!instance) return !walk.Failed();
    sessions.serverName = GetServerName();
    sessions.activeSessions = sessions.inactiveSessions = sessions.totalSessions = 0;
    instance->GetUInt32("ActiveSessions", sessions.activeSessions);
    instance->GetUInt32("InactiveSessions", sessions.inactiveSessions);
    instance->GetUInt32("TotalSessions", sessions.totalSessions);
    sessions.timeStamp = now;
    return true;
}

bool WMIServer::GetOSInfo(WTS_OS_INFORMATION& os)
{
    if (!IsConnected()) return false;
    WMIEnumerator walk(*this, "Win32_OperatingSystem");
    if (FAILED(walk.Begin())) return false;
    const double now = GetCurrentOleDate();
    const WMIClassObject* instance = walk.Next();
    if (!instance) return !walk.Failed();
    if (m_firstOSRead == 0)
    {
        m_firstOSRead = now;
        instance->GetInt64("TotalVisibleMemorySize", m_totalPhysicalMemory);
        instance->GetString("Caption", m_caption);
        instance->GetString("CSDVersion", m_servicePack);
        instance->GetString("Version", m_version);
    }
    os.serverName = GetServerName();
    os.freePhysicalMemory = os.freeVirtualMemory = os.totalPhysicalMemory = os.totalVirtualMemory = 0;
    instance->GetInt64("FreePhysicalMemory", os.freePhysicalMemory);
    instance->GetInt64("FreeVirtualMemory", os.freeVirtualMemory);
    instance->GetInt64("TotalVirtualMemorySize", os.totalVirtualMemory);
    os.totalPhysicalMemory = m_totalPhysicalMemory;
    os.caption = m_caption;
    os.servicePack = m_servicePack;
    os.version = m_version;
    os.timeStamp = now;
    return true;
}

HRESULT WMIServer::ControlService(const std::string& service, const std::string& method)
{
    WMIClassObject serviceClass;
    HRESULT result = GetObjectByPath("Win32_Service", serviceClass);
    if (FAILED(result)) return result;
    WMIClassObject inParameters;
    result = serviceClass.GetMethodParameters(method, inParameters);
    if (FAILED(result)) return result;
    WMIClassObject instance;
    result = GetObjectByPath("Win32_Service.Name=\"" + EscapePathValue(service) + "\"", instance);
    if (FAILED(result)) return result;
    WMIClassObject outParameters;
    return instance.ExecMethod(*this, method, inParameters, outParameters);
}

HRESULT WMIServer::StartRemoteService(const std::string& service) { return ControlService(service, "StartService"); }

HRESULT WMIServer::StopRemoteService(const std::string& service) { return ControlService(service, "StopService"); }

HRESULT WMIServer::ShutdownServer(bool reboot)
{
    const std::string method = reboot ? "Reboot" : "Shutdown";
    WMIClassObject osClass;
    HRESULT result = GetObjectByPath("Win32_OperatingSystem", osClass);
    if (FAILED(result)) return result;
    WMIClassObject inParameters;
    result = osClass.GetMethodParameters(method, inParameters);
    if (FAILED(result)) return result;
    WMIEnumerator walk(*this, "Win32_OperatingSystem");
    const HRESULT begun = walk.Begin();
    if (FAILED(begun)) return begun;
    const WMIClassObject* instance = walk.Next();
    if (!instance) return result;
    WMIClassObject outParameters;
    return instance->ExecMethod(*this, method, inParameters, outParameters);
}
