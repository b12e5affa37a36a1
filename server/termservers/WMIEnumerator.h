#pragma once
// A forward-only walk over the instances of one class, fetched one at a time. The objects it
// returns stay its own, valid until the next fetch.
#include <array>
#include <cstdint>
#include <string>

#include "WMIClassObject.h"
#include "WmiPort.h"

class WMIInterface;

class WMIEnumerator
{
public:
    WMIEnumerator(WMIInterface& wmi, const std::string& className);
    virtual ~WMIEnumerator();
    WMIEnumerator(const WMIEnumerator&) = delete;
    WMIEnumerator& operator=(const WMIEnumerator&) = delete;

    HRESULT Begin();
    // The next object, or null at the end or on a failure.
    WMIClassObject* Next();
    // Whether the walk was cut by a failed fetch rather than reaching its end.
    bool Failed() const { return m_failed; }

private:
    static constexpr uint32_t kCapacity = 10;
    static constexpr int32_t kInfinite = -1;

    void ReleaseBuffer();

    std::string m_className;
    WMIInterface& m_wmi;
    bool m_started = false;
    bool m_finished = false;
    bool m_failed = false;
    WmiHandle m_enumerator = 0;
    uint32_t m_position = 0;
    uint32_t m_count = 0;
    int32_t m_timeoutMs = kInfinite;
    std::array<WMIClassObject, kCapacity> m_buffer;
};
