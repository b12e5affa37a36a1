#include "TSAPI.h"

CTSAPI::~CTSAPI() { CloseServer(); }

bool CTSAPI::OpenServer()
{
    m_handle = kLocalServer;
    return true;
}

void CTSAPI::CloseServer() { m_handle = kClosed; }

bool CTSAPI::EnumerateServers(const std::string&, WTSServerList&)
{
    if (!IsOpen()) return false;
    m_lastError = kErrorCallNotImplemented;
    return false;
}
