#pragma once
// A settings file of the test's own, removed again at the end of the test.
#include "platform/Settings.h"

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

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
