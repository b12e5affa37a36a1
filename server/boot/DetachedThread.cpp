#include "DetachedThread.h"

#include <pthread.h>

#include <cerrno>

#include <memory>

namespace {

struct AttrGuard
{
    pthread_attr_t attr;
    bool valid = pthread_attr_init(&attr) == 0;
    ~AttrGuard()
    {
        if (valid) pthread_attr_destroy(&attr);
    }
};

void* RunWork(void* argument)
{
    std::unique_ptr<std::function<void()>> work(static_cast<std::function<void()>*>(argument));
    (*work)();
    return nullptr;
}

}  // namespace

bool StartDetachedThread(std::function<void()> work, size_t stackBytes)
{
    AttrGuard guard;
    if (!guard.valid || pthread_attr_setstacksize(&guard.attr, stackBytes) != 0 ||
        pthread_attr_setdetachstate(&guard.attr, PTHREAD_CREATE_DETACHED) != 0)
        return false;
    auto owned = std::make_unique<std::function<void()>>(std::move(work));
    pthread_t thread;
    if (const int error = pthread_create(&thread, &guard.attr, RunWork, owned.get()); error != 0)
    {
        errno = error;
        return false;
    }
    owned.release();
    return true;
}
