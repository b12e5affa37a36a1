#pragma once
// The TFTP server's records in the terminal runtime tables (boot status, multicast failures),
// written through the database thread as the server writes them; the event history and the log
// are left to the one who makes the server.
#include "RuntimeTableWriters.h"
#include "TerminalLookups.h"
#include "TftpRecords.h"

class CTftpRuntimeRecords : public ITftpRecords
{
public:
    void SetBootStatus(CDBThread& database, const std::string& address, const std::string& status,
                       int seconds) override
    {
        ::SetBootStatus(database, address, status, seconds);
    }
    void AddMulticastFailure(CDBThread& database, const std::string& address) override
    {
        ::AddMulticastFailure(database, address);
    }
    bool HasMulticastFailure(CDBThread& database, const std::string& address) override
    {
        return ::HasMulticastFailure(database, address);
    }
};
