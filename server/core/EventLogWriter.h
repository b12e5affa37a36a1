#pragma once
// The server's event-log writers, for faults of the server itself. They hand the text to the
// service module: syslog (ident "Brevane") under systemd, standard output in a foreground run.
// Any thread; they never fail towards their callers.
#include "EventLog.h"

#include <cstdarg>
#include <string>

void WriteEventLog(int type, const std::string& text);
void WriteEventLogF(int type, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Texts up to this length are kept whole; longer ones are cut to it.
constexpr size_t kMaxEventText = 31743;
// printf-style formatting with that limit.
std::string FormatEventText(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
