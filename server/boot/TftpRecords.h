#pragma once
// What the TFTP server writes outside itself: terminals' boot status and multicast failures in the
// runtime tables, the event-history row of a failed download, and the event log. The server core
// supplies it.
#include <string>

class CDBThread;

class ITftpRecords
{
public:
    virtual ~ITftpRecords() = default;
    // The BootStatus row of the terminal that has the address, valid for the seconds given.
    virtual void SetBootStatus(CDBThread& database, const std::string& address, const std::string& status,
                               int seconds) = 0;
    // A MulticastFailures row for the address, valid 15 minutes.
    virtual void AddMulticastFailure(CDBThread& database, const std::string& address) = 0;
    virtual bool HasMulticastFailure(CDBThread& database, const std::string& address) = 0;
    // The "File Download Failed" event-history row with this description.
    virtual void AddFailedDownload(const std::string& description) = 0;
    // Types of EventLog.h; the text is never a format.
    virtual void WriteEventLog(int type, const std::string& text) = 0;
};
