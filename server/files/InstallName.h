#pragma once
// Names of install-folder files that arrive from consoles and partner servers. A name is a path
// relative to the install folder; '\' separates folders like '/'. It may not climb out of the
// folder, and the server's own live files (databases, logs, settings, keys) are never handed out,
// removed or replaced through it.
#include <optional>
#include <string>

// The name as a clean relative path ("a/b"), or nothing when it is empty, absolute, holds a NUL or
// a ".." part, or names the folder itself. "." and empty parts drop out; a first part "reports" or
// "reporttemplates" in any case becomes "Reports" or "ReportTemplates".
std::optional<std::string> NormalizeInstallName(const std::string& name);

// True for the server's own files in the top of the install folder: the databases with their
// journals and backups, log files, settings and key files, the owners of scheduled events.
// Compared without regard to case.
bool IsProtectedInstallFile(const std::string& relativeName);

// The full path of a name from outside, or nothing when the name is refused, names a protected
// file, or leads out of the install folder through a symbolic link on the way.
std::optional<std::string> ResolveInstallName(const std::string& installDirectory, const std::string& name);

// The canonical form (links and dots resolved) of an existing path, or nothing.
std::optional<std::string> CanonicalPath(const std::string& path);
