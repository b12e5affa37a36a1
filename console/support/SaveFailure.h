#pragma once
// The message of a save the server did not take. A refused right and a lost connection have
// messages of their own, shown where the call failed; every other failure is said here.
#include "ServerRef.h"

#include <cstdint>
#include <string>

class CServer;

// Nothing for rc 0; otherwise the message, ending with the reason given, unless the failure
// was a refused right (23) or the connection is gone. A code below 0 names no server error.
void ShowSaveFailure(CServer* server, int rc, const std::string& reason = {});

// A save that gives only success or failure, watched from its start: its failure is said unless
// the server refused a right during it, which the user has been told already.
class CSaveWatch
{
public:
    explicit CSaveWatch(CServer* server);
    void ShowFailure(const std::string& reason = {}) const;

private:
    CServerRef m_server;
    uint32_t m_refusals = 0;
};
