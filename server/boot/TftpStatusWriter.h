#pragma once
// The terminals' boot status as TFTP transfers report it, written in the order asked by a thread
// of its own: a transfer never waits for the configuration database, so a busy database delays no
// answer and keeps no finished transfer in its address's count. While writes wait, a newer status
// of an address takes the place of the one still waiting.
#include <condition_variable>
#include <list>
#include <map>
#include <mutex>
#include <string>
#include <thread>

class CDBThread;
class ITftpRecords;

class CTftpStatusWriter
{
public:
    explicit CTftpStatusWriter(ITftpRecords& records);
    ~CTftpStatusWriter() { Stop(); }
    CTftpStatusWriter(const CTftpStatusWriter&) = delete;
    CTftpStatusWriter& operator=(const CTftpStatusWriter&) = delete;

    void SetBootStatus(CDBThread& database, const std::string& address, const std::string& status, int seconds);
    // Makes the writes that wait, then ends; later ones are not made.
    void Stop();

private:
    struct Write
    {
        CDBThread* database;
        std::string address;
        std::string status;
        int seconds;
    };
    void Run();

    ITftpRecords& m_records;
    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::list<Write> m_queue;
    // The write of each address still waiting.
    std::map<std::string, std::list<Write>::iterator> m_waiting;
    bool m_stopping = false;
    std::thread m_thread;
};
