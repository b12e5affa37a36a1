/*
 * Makes report output names and keeps file names and links inside the report folders.
 * DefaultReportName yields a date pattern, which ExpandReportName can turn into a finished name.
 */
#include "ReportNames.h"

#include "InstallName.h"
#include "LocalTimeFormat.h"
#include "StringArrayEx.h"
#include "StringEx.h"

#include <algorithm>

std::string DefaultReportName(const std::string& templateName)
{
    std::string name = templateName;
    // The search uses a lowered copy and the erase the original, so the remaining letters keep
    // their case: "SalesTemplate.htm" becomes "Sales_%Y_%m_%d_%H_%M.htm".
    const std::string lower = LowerCase(name);
    if (const size_t word = lower.find("template"); word != std::string::npos) name.erase(word, 8);
    const size_t dot = name.rfind('.');
    const std::string extension = dot == std::string::npos ? std::string() : name.substr(dot);
    if (dot != std::string::npos) name.erase(dot);
    return name + "_%Y_%m_%d_%H_%M" + extension;
}

std::string ExpandReportName(const std::string& name, time_t now)
{
    std::string expanded = FormatLocalTime(name, now);
    // Replacing after the expansion also catches separators that the date format itself produces.
    std::replace(expanded.begin(), expanded.end(), '/', '_');
    std::replace(expanded.begin(), expanded.end(), ':', '_');
    return expanded;
}

std::optional<std::string> ReportFilePath(const std::string& installDirectory, const std::string& subfolder,
                                          const std::string& name)
{
    if (name.empty() || name.find_first_of("/\\") != std::string::npos || name == "." || name == "..")
        return std::nullopt;
    return ResolveInstallName(installDirectory, subfolder + "/" + name);
}

void KeepReportLinks(CStringArrayEx& links)
{
    // Returning true drops the link; one that passes the prefix tests must still be accepted by
    // NormalizeInstallName to stay.
    std::erase_if(links, [](const std::string& link) {
        if (link.empty()) return true;
        const bool web = link.compare(0, 4, "http") == 0;
        const bool network = link.compare(0, 2, "\\\\") == 0;
        const bool drive = link.size() >= 3 && link.compare(1, 2, ":\\") == 0;
        return web || network || drive || link[0] == '/' || link[0] == '\\' || !NormalizeInstallName(link);
    });
}
