#pragma once
// SIGTERM and SIGINT as the server's stop request: while the object lives they are blocked in
// every thread and taken from a signalfd by a thread of its own, which calls the handler once per
// signal. Create it before any other thread, so that every later thread inherits the mask.
#include "platform/Event.h"
#include "platform/UniqueFd.h"

#include <functional>
#include <thread>

class CStopSignals
{
public:
    explicit CStopSignals(std::function<void()> handler);
    ~CStopSignals();
    CStopSignals(const CStopSignals&) = delete;
    CStopSignals& operator=(const CStopSignals&) = delete;

    bool IsValid() const { return m_signals.Get() >= 0; }

private:
    void Serve();

    std::function<void()> m_handler;
    CUniqueFd m_signals;
    CEvent m_quit{true};
    std::thread m_thread;
};
