#pragma once
// A database file of the test's own in a fresh folder, opened on a plain handle with the one SQL
// function the change triggers call ("getusername", answering "tester").
#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

class CTestFolder
{
public:
    CTestFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "h9db_XXXXXX").string();
        if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
        m_path = pattern;
    }
    ~CTestFolder() { std::filesystem::remove_all(m_path); }
    CTestFolder(const CTestFolder&) = delete;
    CTestFolder& operator=(const CTestFolder&) = delete;

    std::string File(const std::string& name) const { return (m_path / name).string(); }

private:
    std::filesystem::path m_path;
};

class CRawDb
{
public:
    explicit CRawDb(const std::string& path)
    {
        if (sqlite3_open(path.c_str(), &m_db) != SQLITE_OK) throw std::runtime_error(sqlite3_errmsg(m_db));
        sqlite3_create_function(
            m_db, "getusername", 0, SQLITE_UTF8, nullptr,
            [](sqlite3_context* context, int, sqlite3_value**) {
                sqlite3_result_text(context, "tester", -1, SQLITE_STATIC);
            },
            nullptr, nullptr);
        Exec("PRAGMA synchronous=OFF");
    }
    ~CRawDb() { sqlite3_close_v2(m_db); }
    CRawDb(const CRawDb&) = delete;
    CRawDb& operator=(const CRawDb&) = delete;

    sqlite3* Handle() const { return m_db; }
    std::string Error() const { return sqlite3_errmsg(m_db); }

    int Exec(const std::string& sql) { return sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, nullptr); }

    // Every row as texts; NULL reads "<null>".
    std::vector<std::vector<std::string>> Rows(const std::string& sql)
    {
        std::vector<std::vector<std::string>> rows;
        sqlite3_stmt* statement = nullptr;
        if (sqlite3_prepare_v2(m_db, sql.c_str(), -1, &statement, nullptr) != SQLITE_OK)
            throw std::runtime_error(sql + ": " + Error());
        while (sqlite3_step(statement) == SQLITE_ROW) {
            std::vector<std::string>& row = rows.emplace_back();
            for (int i = 0; i < sqlite3_column_count(statement); ++i) {
                const unsigned char* text = sqlite3_column_text(statement, i);
                row.push_back(text ? reinterpret_cast<const char*>(text) : "<null>");
            }
        }
        sqlite3_finalize(statement);
        return rows;
    }

    // The first cell of the first row; "<none>" without rows.
    std::string Value(const std::string& sql)
    {
        const auto rows = Rows(sql);
        return rows.empty() || rows.front().empty() ? "<none>" : rows.front().front();
    }

    std::vector<std::string> Column(const std::string& sql)
    {
        std::vector<std::string> values;
        for (const auto& row : Rows(sql)) values.push_back(row.front());
        return values;
    }

private:
    sqlite3* m_db = nullptr;
};
