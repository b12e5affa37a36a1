#include "WMIClassObject.h"

#include "Atoi.h"
#include "WMIInterface.h"

WMIClassObject::~WMIClassObject() { Reset(nullptr, 0); }

void WMIClassObject::Reset(IWmiPort* port, WmiHandle handle)
{
    if (m_handle != 0) m_port->Release(m_handle);
    m_port = port;
    m_handle = handle;
}

void WMIClassObject::Attach(IWmiPort* port, WmiHandle handle)
{
    m_port = port;
    m_handle = handle;
}

WmiHandle WMIClassObject::Detach()
{
    const WmiHandle handle = m_handle;
    m_handle = 0;
    return handle;
}

bool WMIClassObject::Read(const std::string& property, WmiValue& value) const
{
    if (m_handle == 0) return false;
    return SUCCEEDED(m_port->Get(m_handle, property, value));
}

bool WMIClassObject::GetUInt32(const std::string& property, uint32_t& value) const
{
    WmiValue read;
    if (!Read(property, read) || std::holds_alternative<WmiNull>(read)) return false;
    if (const int32_t* number = std::get_if<int32_t>(&read)) value = static_cast<uint32_t>(*number);
    return true;
}

bool WMIClassObject::GetString(const std::string& property, std::string& value) const
{
    WmiValue read;
    if (!Read(property, read)) return false;
    if (std::holds_alternative<WmiNull>(read))
    {
        value.clear();
        return false;
    }
    if (std::string* text = std::get_if<std::string>(&read)) value = std::move(*text);
    return true;
}

bool WMIClassObject::GetInt64(const std::string& property, int64_t& value) const
{
    // 64-bit integers come as decimal text; a value of any other type is refused rather than read as 0.
    WmiValue read;
    if (!Read(property, read)) return false;
    const std::string* text = std::get_if<std::string>(&read);
    if (!text) return false;
    value = Atoi64(*text);
    return true;
}

HRESULT WMIClassObject::GetMethodParameters(const std::string& method, WMIClassObject& inParameters) const
{
    if (m_handle == 0) return E_POINTER;
    WmiHandle signature = 0;
    HRESULT result = m_port->GetMethod(m_handle, method, signature);
    if (SUCCEEDED(result) && signature != 0)
    {
        WmiHandle instance = 0;
        result = m_port->SpawnInstance(signature, instance);
        if (SUCCEEDED(result)) inParameters.Reset(m_port, instance);
        m_port->Release(signature);
    }
    return result;
}

HRESULT WMIClassObject::ExecMethod(WMIInterface& wmi, const std::string& method, const WMIClassObject& inParameters,
                                   WMIClassObject& outParameters) const
{
    if (m_handle == 0) return E_POINTER;
    WmiValue read;
    const HRESULT pathResult = m_port->Get(m_handle, "__PATH", read);
    if (FAILED(pathResult)) return pathResult;
    std::string path;
    if (const std::string* text = std::get_if<std::string>(&read))
        path = *text;
    else if (const int32_t* number = std::get_if<int32_t>(&read))
        path = std::to_string(*number);
    WmiHandle out = 0;
    const HRESULT result = m_port->ExecMethod(wmi.Services(), path, method, inParameters.Get(), out);
    if (out != 0) outParameters.Reset(m_port, out);
    return result;
}
