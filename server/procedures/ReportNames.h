#pragma once
// The names a report run uses: the output file's name and the included files the console then
// downloads from "Reports/".
#include <ctime>
#include <optional>
#include <string>

class CStringArrayEx;

// The output name before date expansion: the requested one, or for none the template name without
// its first "template" (any case) with "_%Y_%m_%d_%H_%M" before the extension. "temp" is the
// caller's to make unique.
std::string DefaultReportName(const std::string& templateName);
// The name expanded as a date format at `now` (local time), "/" and ":" turned into "_".
std::string ExpandReportName(const std::string& name, time_t now);
// The path of a plain file name in the folder (`subfolder` of the install folder); nothing for an
// empty name, a folder part, "..", an absolute path or a name that leads out of the folder.
std::optional<std::string> ReportFilePath(const std::string& installDirectory, const std::string& subfolder,
                                          const std::string& name);
// Drops links the console must not fetch: web addresses, network and drive paths, and any that
// would leave "Reports/" ("..", absolute paths).
void KeepReportLinks(CStringArrayEx& links);
