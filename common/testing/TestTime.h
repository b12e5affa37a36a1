#pragma once
// Bounds of the tests' waits. A test waits on an event; its bound only catches a hang, so it is
// generous, and BREVANE_TEST_TIME_SCALE (default 1) stretches every bound on a slow or busy machine.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <thread>

inline double TestTimeScale()
{
    static const double scale = [] {
        const char* text = std::getenv("BREVANE_TEST_TIME_SCALE");
        const double value = text ? std::strtod(text, nullptr) : 1.0;
        return value >= 1.0 ? value : 1.0;
    }();
    return scale;
}

// The bound `limit` stretched by the factor.
template <class Rep, class Period>
std::chrono::milliseconds TestTime(std::chrono::duration<Rep, Period> limit)
{
    const double ms = std::chrono::duration<double, std::milli>(limit).count() * TestTimeScale();
    return std::chrono::milliseconds(static_cast<int64_t>(ms));
}

// The bound of a wait for an event: the one given, raised to half a minute, stretched by the factor.
template <class Rep, class Period>
std::chrono::milliseconds WaitBound(std::chrono::duration<Rep, Period> limit)
{
    using namespace std::chrono_literals;
    return TestTime(std::max<std::chrono::milliseconds>(std::chrono::duration_cast<std::chrono::milliseconds>(limit), 30s));
}

// The same for interfaces that take whole milliseconds or seconds.
inline int WaitBoundMs(int ms) { return static_cast<int>(WaitBound(std::chrono::milliseconds(ms)).count()); }
inline int TestTimeSeconds(int seconds) { return static_cast<int>(TestTime(std::chrono::seconds(seconds)).count() / 1000); }

// Polls until `done` holds; the bound, `limit` as WaitBound gives it, only catches a hang.
// Whether it came.
inline bool WaitUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = std::chrono::seconds(30))
{
    const auto end = std::chrono::steady_clock::now() + WaitBound(limit);
    while (!done())
    {
        if (std::chrono::steady_clock::now() > end) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}
