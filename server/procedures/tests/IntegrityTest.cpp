/*
 * Tests the integrity check, which brings a terminal's monitor and screen counts, video mode and
 * configured modules into line with what its model can do and reports changes as text lines. The
 * fixture writes a small termcap file, loads it through CServerFiles and fills the tables with a
 * different conflict for each terminal. Tests call RegisterModules where module rules matter, run
 * the check through the procedure or directly, then compare the report and the rows left in the
 * database. The module registration check is state outside the fixture that points into it, so
 * TearDown has to undo it.
 */
#include "DB.h"
#include "EventLog.h"
#include "InstallFileMakers.h"
#include "Int64Array.h"
#include "ModuleRegistration.h"
#include "PassPhrases.h"
#include "PegwitFileMaker.h"
#include "ProceduresFixture.h"
#include "ServerFiles.h"
#include "Termcap.h"
#include "TermcapText.h"

#include <memory>
#include <sstream>

namespace {

// M2 drives two monitors and offers audio, two modes and two languages; M0 names no monitor limit;
// NOVIDEO has no mode.
const char* const kTermcap = "[Terminal Capabilities]\n"
                             "Model\tAttribute\tV1\tV2\tV3\tV4\tV5\n"
                             "M2\tMAX_MONITORS\t2\n"
                             "M2\tAUDIO\tYES\n"
                             "M2\tVIDEO\t1024x768 60Hz 16M Colors\n"
                             "M2\tVIDEO\t800x600 60Hz 16M Colors\n"
                             "M2\tLANG\ten\n"
                             "M2\tLANG\tfi\n"
                             "M0\tAUDIO\tNO\n"
                             "M0\tvideo\t640x480 60Hz 64K Colors\n"
                             "NOVIDEO\tAUDIO\tYES\n";

// Module descriptions: an audio module with a language setting, a video module with a mode
// setting and a module that needs what M2 lacks, twice.
const char* const kModules[][2] = {
    {"audio.mod", "ModID\taudio\nDescription\tSound\nReqFeatures\tAUDIO=YES\nParameters\n"
                  "Lang\tde\tLANG\tLanguage\nNote\tx\tTEXT\tFree text\n"},
    {"video.mod", "ModID\tvideo\nDescription\tScreen\nParameters\nMode\t640x480\tVIDEO\tMode\n"},
    {"picky.mod", "ModID\tpicky\nDescription\tPicky\nReqFeatures\tAUDIO=NO\nReqFeatures\tLANG=xx\n"},
};

// Each test works on its own scratch directory, which receives both the termcap file and the
// module files. After SetUp the capabilities are loaded but no module is registered yet, so a test
// can look at that state before it calls RegisterModules.
class IntegrityTest : public ProceduresFixture
{
protected:
    // A failed ASSERT ends SetUp early; GoogleTest then skips the test body but still runs
    // TearDown, which therefore has to work while `files` is null.
    void SetUp() override
    {
        ProceduresFixture::SetUp();
        CDB capabilities;
        std::istringstream text(kTermcap);
        std::string error;
        ASSERT_TRUE(ReadTermcapText(text, capabilities, error)) << error;
        // LoadTermcapAtStart below works on this same directory, so the file has to be written
        // first.
        ASSERT_TRUE(WriteTermcapFile(capabilities, installDir.File("termcap.db")));
        files = std::make_unique<CServerFiles>(installDir.File(""), thread);
        SetEventLogWriter([](int, const std::string&) {});
        ASSERT_EQ(files->LoadTermcapAtStart(thread), 1);
        // The lambda keeps `this` and looks at `files` when it is called, so it must not outlive
        // the object that `files` holds.
        SetModuleRegistrationCheck([this] { return files->ModulesRegistered(); });

        // Group 1 holds t10 to t14; group 2 imposes a mode on t15; group 3 configures picky for t16.
        Sql("INSERT INTO Tree (TerminalId, ParentId) VALUES (1, 0), (2, 0), (3, 0), (10, 1), (11, 1), (12, 1),"
            " (13, 1), (14, 1), (15, 2), (16, 3), (17, 1)");
        // The mode of t10 has a capital X: names are compared with case, so 1024X768 is invalid
        // although M2 offers 1024x768. Only the mode row of group 2 has UseGroupValue 1. Terminal
        // 17 gets no Name row on purpose.
        Sql("INSERT INTO Terminals (TerminalId, Attribute, Value, UseGroupValue) VALUES"
            " (1, 'Name', 'g1', 0), (2, 'Name', 'g2', 0), (2, 'VideoMode', '1024x768 60Hz 16M Colors', 1),"
            " (3, 'Name', 'g3', 0),"
            " (10, 'Name', 't10', 0), (10, 'Model', 'M2', 0), (10, 'NumberOfMonitors', '4', 0),"
            " (10, 'NumberOfScreens', '3', 0), (10, 'VideoMode', '1024X768 60Hz 16M Colors', 0),"
            " (11, 'Name', 't11', 0), (11, 'Model', 'M0', 0), (11, 'NumberOfMonitors', '3', 0),"
            " (11, 'NumberOfScreens', '2', 0),"
            " (12, 'Name', 't12', 0), (12, 'Model', 'M2', 0), (12, 'NumberOfMonitors', '2', 0),"
            " (12, 'NumberOfScreens', '4', 0), (12, 'VideoMode', '800x600 60Hz 16M Colors', 0),"
            " (13, 'Name', 't13', 0), (13, 'Model', 'NOVIDEO', 0), (13, 'VideoMode', '800x600 60Hz 16M Colors', 0),"
            " (14, 'Name', 't14', 0), (14, 'Model', 'UNKNOWN', 0), (14, 'NumberOfMonitors', '4', 0),"
            " (14, 'VideoMode', 'nonsense', 0),"
            " (15, 'Name', 't15', 0), (15, 'Model', 'M2', 0), (15, 'VideoMode', '999x999 60Hz 16M Colors', 0),"
            " (16, 'Name', 't16', 0), (16, 'Model', 'M2', 0),"
            " (17, 'Model', 'M2', 0), (17, 'VideoMode', '1x1 60Hz 16M Colors', 0)");
        // t10: audio (a setting the model lacks), video (no setting), picky, and gone (not installed).
        Sql("INSERT INTO ConfiguredModules (InstallId, ModId, TermId, [Order]) VALUES (100, 'audio', 10, 1),"
            " (101, 'video', 10, 2), (102, 'picky', 10, 3), (103, 'gone', 10, 4), (104, 'picky', 3, 1)");
        // The settings of picky and gone are there to show that a module which is removed takes
        // its settings along. M2 offers only en and fi, so "de" is invalid.
        Sql("INSERT INTO ModuleSettings (TermId, InstallId, PropertyName, PropertyValue) VALUES (10, 100, 'Lang', 'de'),"
            " (10, 102, 'x', 'y'), (10, 103, 'z', 'w')");
        RebuildTrees();
    }
    void TearDown() override
    {
        // The check reads `files`, so it is withdrawn before `files` is destroyed; `files` in turn
        // goes before the base class cleans up, since it was built with the fixture's thread.
        SetModuleRegistrationCheck(nullptr);
        SetEventLogWriter(nullptr);
        files.reset();
        ProceduresFixture::TearDown();
    }

    // Writes the module files first, because InstallAllModules can only pick up what is already in
    // the directory. With `withFiles` false it finds no module file, yet registration still counts
    // as done. The ASSERT ends only this helper, not the test that called it.
    void RegisterModules(bool withFiles = true)
    {
        pegwit_test::PegwitFileMaker maker{kDefaultModulePassPhrase};
        if (withFiles)
            for (const auto& [name, description] : kModules)
                WriteBytes(installDir.File(name), maker.File(ModulePlain(description, {1, 2, 3})));
        files->InstallAllModules(thread);
        ASSERT_TRUE(files->ModulesRegistered());
    }
    // Binary mode keeps newline bytes from being translated on Windows. The stream is a temporary,
    // so the file is flushed and closed when the statement ends and can be read right after.
    static void WriteBytes(const std::string& path, const Bytes& bytes)
    {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }

    // The output table starts out with a column "kept" and a row, so a report that begins with
    // "Result" also proves that the old content was replaced.
    Lines Check(const Lines& ids)
    {
        return Dump(RunAs(kNobody, "IntegrityCheck", TextTable(ids), TextTable({"kept", "x"})));
    }
    // "(none)" tells a missing row from a stored empty value, which is what t13 ends up with. The
    // attribute goes into the SQL unescaped and must not contain an apostrophe.
    std::string Value(int64_t terminal, const std::string& attribute)
    {
        const CDataTable rows = Rows("select Value from Terminals where TerminalId = " + std::to_string(terminal) +
                                     " and Attribute = '" + attribute + "'");
        return rows.GetRowCount() ? rows.GetStringAt(0, 0) : "(none)";
    }
    // Joins two dumps, each starting with its own header line. Both queries are sorted, so two
    // snapshots can be compared directly.
    Lines ModuleRows()
    {
        Lines rows = Dump(Rows("select InstallId, TermId from ConfiguredModules order by InstallId"));
        for (const std::string& row :
             Dump(Rows("select TermId, InstallId, PropertyName, PropertyValue from ModuleSettings order by id")))
            rows.push_back(row);
        return rows;
    }

    CScratchDir installDir;
    std::unique_ptr<CServerFiles> files;
};

TEST_F(IntegrityTest, RepairsTerminalsAndReportsTheChanges)
{
    RegisterModules();
    // A header without ids gives an empty list, which means the terminals that have a name.
    // Lowered monitor and screen counts produce no line, nor does the removal of gone. Picky fails
    // on both AUDIO and LANG, but only the first unmet requirement is named.
    EXPECT_EQ(Check({"id"}),
              (Lines{"Result",
                     "Terminal t10 - Invalid Video Mode, was 1024X768 60Hz 16M Colors, changed to 800x600 60Hz 16M Colors",
                     "Terminal t10 - Module Sound - Property \"Lang\" Invalid, was \"de\", changed to \"en\"",
                     "Terminal t10 - Module Screen - Property \"Mode\" Invalid, was \"640x480\", changed to "
                     "\"1024x768 60Hz 16M Colors\"",
                     "Terminal t10 - Module Picky Removed, Requirement for AUDIO = NO not met",
                     "Terminal t13 - Invalid Video Mode, was 800x600 60Hz 16M Colors, changed to ",
                     "Terminal t15 - Invalid Video Mode, was 999x999 60Hz 16M Colors, changed to 800x600 60Hz 16M Colors",
                     "Terminal t16 - Module Picky requirement for AUDIO = NO not met. Please remove module from "
                     "terminal group"}));
    // On t10, 4 monitors and 3 screens both drop to the 2 that M2 allows; on t11 they drop to 1,
    // as M0 states no limit. The 4 screens of t12 stay because its 2 monitors fit. UNKNOWN has no
    // capabilities to judge by, so t14 keeps even "nonsense".
    const std::pair<std::pair<int64_t, const char*>, const char*> expected[] = {
        {{10, "NumberOfMonitors"}, "2"},  {{10, "NumberOfScreens"}, "2"},
        {{10, "VideoMode"}, "800x600 60Hz 16M Colors"},
        {{11, "NumberOfMonitors"}, "1"},  {{11, "NumberOfScreens"}, "1"},
        {{12, "NumberOfMonitors"}, "2"},  {{12, "NumberOfScreens"}, "4"},
        {{13, "VideoMode"}, ""},           {{14, "NumberOfMonitors"}, "4"},
        {{14, "VideoMode"}, "nonsense"},   {{15, "VideoMode"}, "999x999 60Hz 16M Colors"},
        {{17, "VideoMode"}, "1x1 60Hz 16M Colors"},  // no Name row: not checked without a list
    };
    for (const auto& [key, value] : expected) EXPECT_EQ(Value(key.first, key.second), value) << key.first << key.second;
    // Picky leaves t10 with its settings; gone leaves everywhere; the group's picky stays.
    EXPECT_EQ(ModuleRows(), (Lines{"InstallId|TermId", "100|10", "101|10", "104|3", "TermId|InstallId|PropertyName|PropertyValue",
                                   "10|100|Lang|en", "10|101|Mode|1024x768 60Hz 16M Colors"}));

    // A second run finds nothing left to repair but the group's module and the group-imposed mode.
    EXPECT_EQ(Check({"id", "10", "15"}),
              (Lines{"Result",
                     "Terminal t15 - Invalid Video Mode, was 999x999 60Hz 16M Colors, changed to 800x600 60Hz 16M Colors"}));
}

TEST_F(IntegrityTest, ListedTerminalsOnlyAndNamelessOnes)
{
    RegisterModules();
    // The column name does not matter, only the ids below it. Being listed gets the nameless
    // terminal checked, under a substitute name, while t10 stays as it was.
    EXPECT_EQ(Check({"anything", "17"}),
              (Lines{"Result", "Terminal Unknown Terminal - Invalid Video Mode, was 1x1 60Hz 16M Colors, changed to "
                               "800x600 60Hz 16M Colors"}));
    EXPECT_EQ(Value(10, "NumberOfMonitors"), "4");
    // An empty array selects the named terminals just like an empty table does, and a null output
    // means that repairs are made without a report.
    CStoredProcedures().CheckTerminalIntegrity(thread, CInt64Array(), nullptr);
    EXPECT_EQ(Value(10, "NumberOfMonitors"), "2");
}

// `Modules` is empty until the module files are registered: nothing configured may be lost to it.
TEST_F(IntegrityTest, ConfiguredModulesStayUntilModulesAreRegistered)
{
    const Lines before = ModuleRows();
    CInt64Array ids;
    ids.Add(10);
    CStoredProcedures().CheckTerminalIntegrity(thread, ids, nullptr);
    EXPECT_EQ(ModuleRows(), before);
    EXPECT_NE(LogText().find("module gone of t10 kept"), std::string::npos);

    RegisterModules(false);
    CStoredProcedures().CheckTerminalIntegrity(thread, ids, nullptr);
    // Registration has now run but found no module, and that must not count as proof that the
    // configured ones are gone.
    EXPECT_EQ(ModuleRows(), before);
}

}  // namespace
