#pragma once
// A folder of the test's own for database files, removed with everything in it at the end.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

class CTempDatabaseDir
{
public:
    CTempDatabaseDir()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "brevane-db-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_dir = pattern;
    }
    ~CTempDatabaseDir()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    CTempDatabaseDir(const CTempDatabaseDir&) = delete;
    CTempDatabaseDir& operator=(const CTempDatabaseDir&) = delete;

    std::string Path(const std::string& name) const { return (m_dir / name).string(); }

private:
    std::filesystem::path m_dir;
};
