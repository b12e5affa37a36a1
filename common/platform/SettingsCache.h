#pragma once
// The settings file as last read, held in memory. One thread waits on the file's watch and puts a
// new snapshot in force when the file changed; readers take the snapshot without a lock or a
// system call (a thread looks at a shared generation number and copies a new snapshot only when it moved).
// Without a working watch each read looks at the file itself.
#include <map>
#include <optional>
#include <string>
#include <utility>

struct SettingsSnapshot
{
    using Section = std::map<std::string, std::pair<std::string, std::string>>;  // lower name -> (name, value)
    std::string path;
    std::optional<std::string> text;  // none: no file could be read
    std::map<std::string, Section> sections;  // by lower-case name
};

// The snapshot in force; it stays valid until the same thread asks again.
const SettingsSnapshot& CurrentSettings();
// Sets the path given on the command line ("" for none) and reads the file at once.
void SetExplicitSettingsPath(const std::string& path);
std::string ResolveSettingsPath();
// The event descriptor is written to after each new snapshot.
void SubscribeToSettings(int eventFd);
void UnsubscribeFromSettings(int eventFd);
// Why the file at path exists but cannot be read (the system's reason); empty when it can be read
// or does not exist.
std::string SettingsReadError(const std::string& path);
// The whole file; none when it cannot be read.
std::optional<std::string> ReadSettingsText(const std::string& path);
