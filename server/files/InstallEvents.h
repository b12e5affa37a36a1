#pragma once
// The server events an install raises ("INSTALLFIRMWAREEVENT", "INSTALLTERMCAPEVENT") that the
// server core turns into actions. Event-log entries go through WriteEventLogEntry (EventLog.h).
#include <functional>
#include <string>

// (event name, text).
using InstallEventHook = std::function<void(const std::string& eventName, const std::string& text)>;
