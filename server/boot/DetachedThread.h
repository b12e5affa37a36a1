#pragma once
// A thread that nobody joins, on a small stack, for work that holds its data on the heap.
#include <cstddef>
#include <functional>

constexpr size_t kSmallThreadStack = 256 * 1024;

// False, with errno set, when the thread could not be made (the work is then not run).
bool StartDetachedThread(std::function<void()> work, size_t stackBytes = kSmallThreadStack);
