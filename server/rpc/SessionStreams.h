#pragma once
// The one event stream of each session: a session that opens another closes the one before, so
// a caller cannot hold a thread and a queue per stream it opens.
#include "EventStream.h"

#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

class CSessionStreams
{
public:
    // Makes `stream` the session's stream; the one it replaces is closed.
    void Take(const std::string& token, std::shared_ptr<CEventStream> stream);
    // Forgets the session's stream while it is still `stream`; false when another took over.
    bool Release(const std::string& token, const CEventStream* stream);

private:
    std::mutex m_mutex;
    std::unordered_map<std::string, std::shared_ptr<CEventStream>> m_streams;
};
