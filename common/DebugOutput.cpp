/*
 * Builds debug lines from the process-wide name, the local time and the caller's text, and hands
 * them to the current writer or to standard error. Name and writer sit in one state behind a
 * mutex, which is held just long enough to copy or set them. While the log mask has debug output
 * off, the output functions return before they format anything.
 */
#include "DebugOutput.h"

#include "LogFile.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <ctime>
#include <memory>
#include <mutex>

namespace {

struct DebugState
{
    std::mutex mutex;
    std::string name = "No Name Set";
    std::shared_ptr<const std::function<void(const std::string&)>> writer;
};

DebugState& State()
{
    static DebugState state;
    return state;
}

bool Enabled() { return (GetLogFile().GetEnabledMask() & LOG_DEBUG_OUTPUT) != 0; }

void Write(const std::string& line)
{
    std::shared_ptr<const std::function<void(const std::string&)>> writer;
    {
        DebugState& state = State();
        const std::lock_guard lock(state.mutex);
        // The copied pointer keeps the writer alive if another thread replaces it during the call,
        // which runs outside the lock.
        writer = state.writer;
    }
    if (writer) (*writer)(line);
    else std::fputs(line.c_str(), stderr);
}

// The line's name, date and time, which come before the text.
std::string Prefix()
{
    const time_t now = time(nullptr);
    tm local{};
    char stamp[32] = "";
    if (localtime_r(&now, &local)) strftime(stamp, sizeof stamp, "%m/%d/%y %H:%M:%S", &local);
    // GetDebugName locks the state's mutex, so a prefix must not be built while holding it.
    return GetDebugName() + ": " + stamp + " ";
}

// The room a line leaves for its text after the prefix and the newline.
size_t TextRoom(const std::string& prefix) { return prefix.size() + 1 < kDebugLineBytes ? kDebugLineBytes - prefix.size() - 1 : 0; }

}  // namespace

void SetDebugName(const std::string& name)
{
    DebugState& state = State();
    const std::lock_guard lock(state.mutex);
    state.name = name;
}

std::string GetDebugName()
{
    DebugState& state = State();
    const std::lock_guard lock(state.mutex);
    return state.name;
}

void DebugOutput(const std::string& text)
{
    if (!Enabled()) return;
    const std::string prefix = Prefix();
    Write(prefix + text.substr(0, TextRoom(prefix)) + "\n");
}

void DebugTrace(const char* format, ...)
{
    if (!Enabled()) return;
    va_list args;
    va_start(args, format);
    std::string text(kDebugLineBytes, '\0');
    const int length = vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    // vsnprintf returns the full length, so 20000 is capped at the 10239 characters it stored; a
    // negative result gives an empty text.
    text.resize(length < 0 ? 0 : std::min(static_cast<size_t>(length), text.size() - 1));
    DebugOutput(text);
}

void DebugOutputLongString(const std::string& text)
{
    if (!Enabled()) return;
    const std::string prefix = Prefix();
    const size_t room = TextRoom(prefix);
    // With no room the loop below would never advance.
    if (room == 0) return;
    size_t at = 0;
    // An empty text still gives one line. With room for 10209, a text of 20500 goes out as 10209,
    // 10209 and 82, all with the same time.
    do {
        Write(prefix + text.substr(at, room) + "\n");
        at += room;
    } while (at < text.size());
}

void DebugOutputLine(const std::string& line)
{
    if (Enabled()) Write(line.substr(0, kDebugLineBytes));
}

void SetDebugOutputWriter(std::function<void(const std::string& line)> writer)
{
    auto shared = writer ? std::make_shared<const std::function<void(const std::string&)>>(std::move(writer)) : nullptr;
    DebugState& state = State();
    const std::lock_guard lock(state.mutex);
    state.writer = std::move(shared);
}
