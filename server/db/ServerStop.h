#pragma once
// Set when the server is asked to stop; long-running helpers poll it and end early.
#include <atomic>

std::atomic<bool>& ServerStopFlag();
