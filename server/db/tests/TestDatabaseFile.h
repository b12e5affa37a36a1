#pragma once
// A database file in a folder of the test's own, removed with the folder at the end.
#include <stdlib.h>

#include <filesystem>
#include <stdexcept>
#include <string>

class CTestDatabaseFile
{
public:
    CTestDatabaseFile()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "brevane-fn-XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_dir = pattern;
    }
    ~CTestDatabaseFile()
    {
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    CTestDatabaseFile(const CTestDatabaseFile&) = delete;
    CTestDatabaseFile& operator=(const CTestDatabaseFile&) = delete;

    std::string Path(const std::string& name = "test.db") const { return (m_dir / name).string(); }

private:
    std::filesystem::path m_dir;
};
