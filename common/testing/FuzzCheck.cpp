/*
 * Keeps a process-wide tally of live heap bytes, fed by the sanitizer's allocation hooks, and the
 * highest value it reached. Constructing a CAllocationPeak restarts the high mark at the current
 * tally, so measurements must not overlap. A failed check prints its place and aborts.
 */
#include "FuzzCheck.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

extern "C" {
// From the sanitizer runtime when there is one.
__attribute__((weak)) int __sanitizer_install_malloc_and_free_hooks(void (*)(const volatile void*, size_t),
                                                                    void (*)(const volatile void*));
__attribute__((weak)) size_t __sanitizer_get_allocated_size(const volatile void*);
}

namespace
{
// Signed, because freeing blocks made before the hooks went in can take it below zero; only
// differences are used.
std::atomic<int64_t> g_held{0};
std::atomic<int64_t> g_highest{0};

void OnMalloc(const volatile void*, size_t size)
{
    int64_t held = g_held.fetch_add(static_cast<int64_t>(size), std::memory_order_relaxed) + static_cast<int64_t>(size);
    int64_t highest = g_highest.load(std::memory_order_relaxed);
    // A failed exchange reloads highest, so the loop ends once this or a larger peak is stored.
    while (held > highest && !g_highest.compare_exchange_weak(highest, held, std::memory_order_relaxed)) {}
}

void OnFree(const volatile void* block)
{
    if (block) g_held.fetch_sub(static_cast<int64_t>(__sanitizer_get_allocated_size(block)), std::memory_order_relaxed);
}

bool InstallHooks()
{
    // Without a sanitizer runtime the weak symbols are null and must not be called.
    return __sanitizer_install_malloc_and_free_hooks && __sanitizer_get_allocated_size &&
           __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
}
} // namespace

void FuzzFailed(const char* condition, const char* file, int line)
{
    std::fprintf(stderr, "%s:%d: fuzz check failed: %s\n", file, line, condition);
    std::abort();
}

CAllocationPeak::CAllocationPeak()
{
    static const bool hooked = InstallHooks();
    (void)hooked;
    m_start = g_held.load(std::memory_order_relaxed);
    g_highest.store(m_start, std::memory_order_relaxed);
}

size_t CAllocationPeak::Peak() const
{
    int64_t highest = g_highest.load(std::memory_order_relaxed);
    return highest > m_start ? static_cast<size_t>(highest - m_start) : 0;
}
