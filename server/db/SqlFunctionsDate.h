#pragma once
// The server's timestamp form in SQL: a 64-bit integer that carries the eight bytes of an OLE date
// (a double, local time), and the text conversions of such dates.
#include "WorkCheck.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

double TimestampToDate(int64_t timestamp);
int64_t DateToTimestamp(double date);
// 1 when a is later, -1 when earlier, 0 when equal or not comparable.
int CompareTimestamps(int64_t a, int64_t b);

// The date's calendar fields written with a strftime format as the Windows runtime reads it
// ("%#d" without leading zero, "%c" as "%x %X", "%#c" and "%#x" in long form); "Invalid DateTime"
// when the date has no calendar form. Nothing when the text would pass 64 KB: the work ends there
// too, as every directive writes at least one character for at most three it reads.
std::optional<std::string> FormatOleDate(std::string_view format, double date);

// The date and time in a text, month before day as the default locale writes them
// ("3/14/1995 1:05 PM", "1995-03-14 13:05:00", "March 14, 1995", "13:05"). A text that is no
// date gives 0.0; a date whose fields are out of range gives -1.0. Nothing once `check` stops the
// work.
std::optional<double> ParseOleDate(std::string_view text, CWorkCheck& check);
