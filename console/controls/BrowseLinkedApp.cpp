/*
 * Lets the user pick a program file and writes it back through the caller's string, offering to
 * turn an unquoted network path into one on a local drive.
 */
#include "BrowseLinkedApp.h"

#include "GetDriveLetter.h"
#include "UserPrompts.h"

std::string LocalDrivePath(const std::string& networkPath, const std::string& letter)
{
    // The search starts at 2 to skip the leading backslashes. With letter c, \\srv\share\a.exe
    // gives c:\share\a.exe, and \\srv\d$\a.exe gives c:\a.exe.
    const size_t afterServer = networkPath.find('\\', 2);
    if (afterServer == std::string::npos) return letter + ":" + networkPath;
    const size_t afterShare = networkPath.find('\\', afterServer + 1);
    if (afterShare == std::string::npos) return letter + ":" + networkPath.substr(afterServer);
    const char last = networkPath[afterShare - 1];
    if (last == '$' || last == ':') return letter + ":" + networkPath.substr(afterShare);
    return letter + ":" + networkPath.substr(afterServer);
}

int CBrowseLinkedApp::DoModal()
{
    std::string start = m_path;
    const bool quoted = !start.empty() && start.front() == '"';
    if (quoted) {
        const size_t first = start.find_first_not_of('"');
        const size_t last = start.find_last_not_of('"');
        start = first == std::string::npos ? std::string() : start.substr(first, last - first + 1);
    }
    const auto chosen = UserPrompts().ChooseFile(true, "", start, "");
    if (!chosen) return IDCANCEL;
    m_path = quoted ? "\"" + *chosen + "\"" : *chosen;
    if (!quoted && m_path.starts_with("\\\\")) {
        CGetDriveLetter drive(m_parent);
        drive.prompt = "Enter the local drive letter for the Linked Application";
        drive.value = "c";
        // Cancelling the drive prompt keeps the network path, and DoModal still returns IDOK
        // because a file was chosen.
        if (drive.DoModal() == IDOK) m_path = LocalDrivePath(m_path, drive.value);
    }
    return IDOK;
}
