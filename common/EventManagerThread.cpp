/*
 * Runs the thread's message loop with the manager's GetMessage, so callbacks are served between
 * messages.
 */
#include "EventManagerThread.h"

int CEventManagerThread::ThreadFunction()
{
    if (!InitThreadWindow()) return -1;
    return RunMessageLoop([this](CMessageQueue& queue, MSG& msg) { return m_manager.GetMessage(queue, msg); });
}
