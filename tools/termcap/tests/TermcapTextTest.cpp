#include "DB.h"
#include "EventLog.h"
#include "StringArrayEx.h"
#include "Termcap.h"
#include "TermcapText.h"
#include "testing/BuildPath.h"
#include "testing/ScratchDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

namespace {

size_t RowsOfText(const std::string& path)
{
    std::ifstream text(path);
    std::string line;
    size_t rows = 0, headers = 0;
    bool section = false;
    while (std::getline(text, line)) {
        if (line.empty() || line[0] == '#') continue;
        if (line[0] == '[') {
            section = true;
            continue;
        }
        if (section) {
            ++headers;
            section = false;
        } else {
            ++rows;
        }
    }
    return headers == 2 ? rows : 0;
}

TEST(MakeTermcap, TheSampleBecomesAFileTheServerLoads)
{
    CScratchDir folder;
    const std::string output = folder.File("termcap.db");
    const std::string command = std::string(MAKE_TERMCAP) + " " + SAMPLE_TERMCAP_TEXT + " " + output;
    ASSERT_EQ(std::system(command.c_str()), 0);

    CStringArrayEx statements;
    std::vector<std::string> events;
    SetEventLogWriter([&](int, const std::string& text) { events.push_back(text); });
    EXPECT_EQ(LoadTermcap(output, statements), 1);
    SetEventLogWriter(nullptr);
    EXPECT_TRUE(events.empty());
    EXPECT_EQ(statements.size(), RowsOfText(SAMPLE_TERMCAP_TEXT));
    const auto has = [&](const std::string& fragment) {
        return std::any_of(statements.begin(), statements.end(),
                           [&](const std::string& s) { return s.find(fragment) != std::string::npos; });
    };
    EXPECT_TRUE(has("'RK-40-100','MAX_MONITORS','2'"));
    EXPECT_TRUE(has("'RK-40-100','VIDEO','1024x768 60Hz 16M Colors'"));
    EXPECT_TRUE(has("INSERT INTO CameraCapabilities"));
}

TEST(MakeTermcap, RefusesMalformedSources)
{
    const struct {
        const char* text;
        const char* error;
    } cases[] = {
        {"A\tB\n", "line 1: a row before the first section"},
        {"[T]\nA\tB\n1\t2\t3\n", "line 3: 3 cells for 2 columns"},
        {"[T]\nA\n[T]\nA\n", "line 3: table \"T\" appears twice"},
        {"[T\nA\n", "line 1: a section is \"[Table Name]\""},
    };
    for (const auto& c : cases) {
        std::istringstream text(c.text);
        CDB db;
        std::string error;
        EXPECT_FALSE(ReadTermcapText(text, db, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

TEST(MakeTermcap, ShortRowsGetEmptyCells)
{
    std::istringstream text("# comment\n\n[T]\nA\tB\tC\r\nx\n");
    CDB db;
    std::string error;
    ASSERT_TRUE(ReadTermcapText(text, db, error)) << error;
    CDB_List cells;
    db.findtable("T")->getcells(cells);
    EXPECT_EQ(cells, (CDB_List{"x", "", ""}));
}

}  // namespace
