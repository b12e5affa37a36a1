#pragma once
// A settings file of the test's own, removed again at the end of the test.
#include "platform/Settings.h"
#include "platform/SettingsCache.h"
#include "testing/TestTime.h"

#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

// Waits (bounded) until the file watch has put the settings file as it is now in force.
inline bool WaitForSettingsFile()
{
    const auto end = std::chrono::steady_clock::now() + WaitBound(std::chrono::seconds(10));
    while (std::chrono::steady_clock::now() < end)
    {
        const SettingsSnapshot& settings = CurrentSettings();
        if (settings.path == GetSettingsPath() && settings.text == ReadSettingsText(settings.path)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class CTempSettings
{
public:
    explicit CTempSettings(const std::string& values)
        : m_path(std::filesystem::temp_directory_path() / ("h7settings_" + std::to_string(getpid()) + ".conf"))
    {
        std::ofstream(m_path) << "[Corviskline]\n" << values << "\n";
        SetSettingsPath(m_path.string());
    }
    ~CTempSettings()
    {
        SetSettingsPath("");
        std::filesystem::remove(m_path);
    }
    CTempSettings(const CTempSettings&) = delete;
    CTempSettings& operator=(const CTempSettings&) = delete;

private:
    std::filesystem::path m_path;
};
