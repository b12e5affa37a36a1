#pragma once
// One WMI object: typed property reads, method parameters and method runs. The holder owns one
// reference, released with it; Attach and Detach move a handle in and out without one.
#include <cstdint>
#include <string>

#include "WmiPort.h"

class WMIInterface;

class WMIClassObject
{
public:
    WMIClassObject() = default;
    virtual ~WMIClassObject();
    WMIClassObject(const WMIClassObject&) = delete;
    WMIClassObject& operator=(const WMIClassObject&) = delete;

    // Takes ownership of one reference, releasing the one held.
    void Reset(IWmiPort* port, WmiHandle handle);
    void Attach(IWmiPort* port, WmiHandle handle);
    WmiHandle Detach();
    WmiHandle Get() const { return m_handle; }

    bool GetUInt32(const std::string& property, uint32_t& value) const;
    bool GetString(const std::string& property, std::string& value) const;
    bool GetInt64(const std::string& property, int64_t& value) const;
    HRESULT GetMethodParameters(const std::string& method, WMIClassObject& inParameters) const;
    HRESULT ExecMethod(WMIInterface& wmi, const std::string& method, const WMIClassObject& inParameters,
                       WMIClassObject& outParameters) const;

private:
    bool Read(const std::string& property, WmiValue& value) const;

    IWmiPort* m_port = nullptr;
    WmiHandle m_handle = 0;
};
