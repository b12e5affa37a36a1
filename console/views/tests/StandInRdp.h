#pragma once
// The stand-in xfreerdp of the tests: it records its arguments and input into a folder of the
// test's own and opens its window where the console tells it.
#include "testing/BuildPath.h"
#include "testing/TestTime.h"

#include <QTest>

#include <cstdlib>
#include <unistd.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

class CStandInRdp
{
public:
    CStandInRdp()
    {
        std::filesystem::create_directories(record);
        setenv("STANDIN_RECORD", record.c_str(), 1);
        setenv("CORVISKLINE_XFREERDP", STANDIN_XFREERDP.c_str(), 1);
        unsetenv("STANDIN_EXIT");
    }
    ~CStandInRdp() { std::filesystem::remove_all(record); }
    CStandInRdp(const CStandInRdp&) = delete;
    CStandInRdp& operator=(const CStandInRdp&) = delete;

    // The arguments of the last start, once it wrote them; none when it never started.
    std::vector<std::string> Arguments() const
    {
        if (!QTest::qWaitFor([&] { return std::filesystem::exists(record / "args"); }, WaitBoundMs(10000))) return {};
        std::vector<std::string> lines;
        std::istringstream text(Read("args"));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }
    std::string Read(const char* name) const
    {
        std::ifstream file(record / name);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    // Forgets the last start's records.
    void Clear() const
    {
        for (const char* name : {"args", "stdin", "env", "keys"}) std::filesystem::remove(record / name);
    }

    std::filesystem::path record = std::filesystem::temp_directory_path() / ("standin-" + std::to_string(getpid()));
};
