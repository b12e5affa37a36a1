#include "BrevaneWindow.h"

#include <mutex>

namespace {

std::mutex g_mutex;
// Weak, so that a queue the server core has dropped is not kept alive here.
std::weak_ptr<CMessageQueue> g_window;

}  // namespace

void SetBrevaneWindow(const std::shared_ptr<CMessageQueue>& queue)
{
    std::lock_guard lock(g_mutex);
    g_window = queue;
}

bool PostToBrevaneWindow(UINT message, WPARAM wParam, LPARAM lParam)
{
    std::shared_ptr<CMessageQueue> queue;
    {
        std::lock_guard lock(g_mutex);
        queue = g_window.lock();
    }
    return queue && queue->Post(message, wParam, lParam);
}
