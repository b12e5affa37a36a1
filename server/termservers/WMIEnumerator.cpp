#include "WMIEnumerator.h"

#include "WMIInterface.h"

namespace
{
// Forward only, immediate return.
constexpr int32_t kWalkFlags = 0x21;
}  // namespace

WMIEnumerator::WMIEnumerator(WMIInterface& wmi, const std::string& className) : m_className(className), m_wmi(wmi) {}

WMIEnumerator::~WMIEnumerator()
{
    ReleaseBuffer();
    if (m_enumerator != 0) m_wmi.Port().Release(m_enumerator);
}

void WMIEnumerator::ReleaseBuffer()
{
    for (WMIClassObject& object : m_buffer) object.Reset(nullptr, 0);
}

HRESULT WMIEnumerator::Begin()
{
    m_started = true;
    const HRESULT result = m_wmi.EnumerateClass(m_className, m_enumerator, kWalkFlags);
    if (FAILED(result)) m_failed = true;
    return result;
}

WMIClassObject* WMIEnumerator::Next()
{
    if (!m_started) Begin();
    if (m_enumerator == 0) return nullptr;
    if (m_position < m_count && m_buffer[m_position].Get() != 0) return &m_buffer[m_position++];
    if (m_finished) return nullptr;
    ReleaseBuffer();
    WmiHandle object = 0;
    uint32_t returned = 0;
    const HRESULT result = m_wmi.Port().Next(m_enumerator, m_timeoutMs, object, returned);
    if (FAILED(result))
    {
        if (object != 0) m_wmi.Port().Release(object);
        m_failed = true;
        m_finished = true;
        m_count = 0;
        return nullptr;
    }
    m_count = returned;
    m_position = 0;
    if (result == S_FALSE) m_finished = true;
    if (returned == 0 || object == 0) return nullptr;
    m_buffer[0].Reset(&m_wmi.Port(), object);
    m_position = 1;
    return &m_buffer[0];
}
