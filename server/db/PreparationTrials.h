#pragma once
// SQLite does not heed an interrupt while it generates a statement's program, and a text within
// the length bound can take it many seconds. Before a low-right caller's texts may take the writer
// they are prepared once on a connection of their own (the writer's schema, runtime tables
// included), on a thread of their own: texts whose statements take longer to prepare than the
// caller's turn on the writer never reach it. The caller waits for its trial; the server's stop
// does not.
#include "DBRequests.h"

#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class CBVDB;

class CPreparationTrials
{
public:
    // A new, unopened connection of the writer's kind.
    using Factory = std::function<std::unique_ptr<CBVDB>()>;

    CPreparationTrials() = default;
    ~CPreparationTrials();
    CPreparationTrials(const CPreparationTrials&) = delete;
    CPreparationTrials& operator=(const CPreparationTrials&) = delete;

    // Once the writer has set up the file: trials open their connections to it.
    void Start(const std::string& fileName, Factory factory);
    // Closes the connections kept between trials; trials after it pass.
    void Close();

    // Prepares the texts as a caller with these rights and deadline would have them prepared.
    // SQLITE_OK when they may go to the writer (a text that does not prepare too: the writer says
    // why); SQLITE_TOOBIG, with why in `error`, when preparing them took longer than a turn;
    // SQLITE_INTERRUPT when the server stops first.
    int Run(std::vector<std::string> texts, int64_t rightsMask, RequestDeadline deadline, std::string& error);

private:
    // A connection for one trial: a kept one, or a new one; null when none opens.
    std::unique_ptr<CBVDB> Take();
    void GiveBack(std::unique_ptr<CBVDB> conn);
    // A new connection; under the mutex.
    std::unique_ptr<CBVDB> Open();

    std::mutex m_mutex;
    bool m_open = false;
    std::string m_fileName;
    Factory m_factory;
    std::vector<std::unique_ptr<CBVDB>> m_kept;
};
