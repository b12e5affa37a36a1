#pragma once
// How the installers report: entries of the system event log, and the server events an install
// raises ("INSTALLFIRMWAREEVENT", "INSTALLTERMCAPEVENT") that the server core turns into actions.
#include <functional>
#include <string>

// (event-log type, text); the types of EventLog.h.
using EventLogWriter = std::function<void(int type, const std::string& text)>;
// (event name, text).
using InstallEventHook = std::function<void(const std::string& eventName, const std::string& text)>;
