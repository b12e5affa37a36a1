#include "TickCount.h"

#include <atomic>
#include <chrono>

namespace {

std::atomic<TickSource> g_source{nullptr};

}  // namespace

uint32_t GetTickCount()
{
    if (const TickSource source = g_source.load()) return source();
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}

void SetTickSource(TickSource source)
{
    g_source = source;
}
