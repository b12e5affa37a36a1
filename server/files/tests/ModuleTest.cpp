/*
 * Installs module files and checks the outcome in the database and in the install folder together.
 * A test builds a description, has it encrypted into a file, calls the install step and compares
 * its return code, the rows of four tables and the files left behind. Other cases call the parser
 * directly to reach its limits, register a whole folder as at start, or read back the data part
 * that follows the description.
 */
#include "EventLog.h"
#include "FilesFixture.h"
#include "ModuleFile.h"

#include <filesystem>

namespace {

namespace fs = std::filesystem;

// The lines end in "\r\n", "\n" and "\r" in turn, so each of these endings has to split lines.
// After "Parameters" a line holds name, default, type and description.
const std::string kExample = "ModID\tmymod\r\nVersion\t1.2\nReqFeatures\tAUDIO=YES\rParameters\n"
                             "Volume\t50\tLIST:0,50,100\tSound volume\n";

class ModuleTest : public FilesFixture
{
protected:
    // Encrypts the module with the default pass phrase, which the install step must be able to
    // decrypt, and returns the path so that the call can be nested in Install.
    std::string Write(const std::string& path, const std::string& description, const Bytes& data = {})
    {
        WriteFileBytes(path, maker.File(ModulePlain(description, data)));
        return path;
    }
    // Rows come table by table in the order of the statements, with columns joined by bars. The
    // explicit sorting keeps comparisons stable between runs.
    std::vector<std::string> AllRows()
    {
        std::vector<std::string> rows;
        for (const char* sql : {"select ModId, Version, Description, Help from Modules order by ModId",
                                "select ModId, Attribute, Value from ModuleRequirements order by id",
                                "select ModId, PropertyName, PropertyValue from ModulePropLists order by id",
                                "select ModId, PropertyName, DefaultValue, Type, Description from ModuleProperties "
                                "order by id"})
            for (const std::string& row : Rows(sql)) rows.push_back(row);
        return rows;
    }
    int Install(const std::string& source, bool upgrade, std::string* errorOut = nullptr)
    {
        std::string error;
        const int rc = files->InstallModuleFile(source, error, upgrade, false);
        // The text is handed over on success as well, so a value from an earlier call does not
        // linger in the caller's string.
        if (errorOut) *errorOut = error;
        return rc;
    }

    CScratchDir uploads;
    pegwit_test::PegwitFileMaker maker{kDefaultModulePassPhrase};
};

TEST_F(ModuleTest, ExampleGivesExactlyItsRows)
{
    EXPECT_EQ(Install(Write(uploads.File("my.mod"), kExample), false), 0);
    // The list "0,50,100" gives three rows in the list table, and the parameter itself one more
    // with the default 50 and the type LIST.
    EXPECT_EQ(AllRows(), (std::vector<std::string>{"mymod|1.2||", "mymod|AUDIO|YES", "mymod|Volume|0",
                                                   "mymod|Volume|50", "mymod|Volume|100",
                                                   "mymod|Volume|50|LIST|Sound volume"}));
    EXPECT_TRUE(fs::exists(install + "my.mod"));
}

TEST_F(ModuleTest, DescriptionRules)
{
    // The first line is lost because no id has been read yet. "##Help" counts as an entry while a
    // single "#" starts a comment, and a repeated description replaces the earlier one. The line
    // starting "Version]" matches no known name, so the version stays empty. "Short" has no
    // description and gives no row; "Mode" loses its empty list items and the extra field.
    const std::string text = "Version\tbefore the id\n"
                             "# a comment\n"
                             "ModID\tmod'a\n"
                             "##Help\tsee the manual\n"
                             "Description\ta fine module\there\n"
                             "description\tsecond\n"
                             "Version] = 'x'; --\tinjected\n"
                             "Nonsense\tx\n"
                             "ModID\tother\n"
                             "Parameters\n"
                             "Short 1 TEXT\n"
                             "Mode on LIST:a,,b,\tMode of it\textra\n";
    EXPECT_EQ(Install(Write(uploads.File("a.mod"), text), false), 0);
    // The second ModID line updates the ModId column; rows written after it keep the first id.
    EXPECT_EQ(AllRows(), (std::vector<std::string>{"other||second|see the manual", "mod'a|Mode|a", "mod'a|Mode|b",
                                                   "mod'a|Mode|on|LIST|Mode of it"}));
}

TEST_F(ModuleTest, ParsingStaysWithinItsLimits)
{
    std::string list(3000, 'x');
    // With the comma at index 2040 the first item has 2040 characters, and the cut leaves 2047 -
    // 2040 - 1 = 6 for the second.
    list[2040] = ',';
    const ModuleDescription module =
        ParseModuleDescription("ModID\tm\nParameters\np d LIST:" + list + "\tdesc\na\tb\tc\td\te\tf\tg\th\ti\tj\tk\tl\n");
    ASSERT_EQ(module.parameters.size(), 2u);
    // The list text is cut at 2047 characters: the item after the comma keeps one of them.
    EXPECT_EQ(module.parameters[0].listItems, (std::vector<std::string>{std::string(2040, 'x'), std::string(6, 'x')}));
    // The fourth field is the description; the eight after it are ignored.
    EXPECT_EQ(module.parameters[1].description, "d");

    std::string_view text;
    size_t offset = 0;
    // The length says 5 but four bytes follow it, so the split must fail; so must three bytes,
    // which cannot even hold the length.
    const uint8_t past[] = {0, 0, 0, 5, 'a', 'b', 'c', 'd'};
    EXPECT_FALSE(SplitModuleContent(past, sizeof past, text, offset));
    EXPECT_FALSE(SplitModuleContent(past, 3, text, offset));
    const uint8_t exact[] = {0, 0, 0, 4, 'a', 'b', 'c', 'd'};
    ASSERT_TRUE(SplitModuleContent(exact, sizeof exact, text, offset));
    EXPECT_EQ(text, "abcd");
    // The data starts at 4 + 4 = 8, which is also the size, so a module without data is accepted.
    EXPECT_EQ(offset, 8u);
}

TEST_F(ModuleTest, RepeatWithoutUpgradeIsRefusedAndLeavesNoCopy)
{
    ASSERT_EQ(Install(Write(uploads.File("my.mod"), kExample), false), 0);
    const auto rows = AllRows();
    std::string error;
    EXPECT_EQ(Install(uploads.File("my.mod"), false, &error), 4);
    EXPECT_EQ(error, "Module already installed");
    // Another file with the same id: refused, and its copy is gone again.
    EXPECT_EQ(Install(Write(uploads.File("again.mod"), kExample), false, &error), 4);
    EXPECT_EQ(error, "Module already installed");
    EXPECT_FALSE(fs::exists(install + "again.mod"));
    EXPECT_TRUE(fs::exists(install + "my.mod"));
    EXPECT_EQ(AllRows(), rows);
}

TEST_F(ModuleTest, UpgradeReplacesRowsOrKeepsThemWhole)
{
    ASSERT_EQ(Install(Write(uploads.File("my.mod"), kExample), false), 0);
    const std::string next = "ModID\tmymod\nVersion\t2.0\nParameters\nLevel\t1\tINT\tThe level\n";
    // The old parameter and its list rows must be gone, not mixed with the new ones.
    EXPECT_EQ(Install(Write(uploads.File("my.mod"), next), true), 0);
    const auto upgraded = AllRows();
    EXPECT_EQ(upgraded, (std::vector<std::string>{"mymod|2.0||", "mymod|Level|1|INT|The level"}));

    // The trigger makes the insert into ModuleProperties fail, so an upgrade cannot finish its
    // rows. Being temporary, it works only on the connection that created it. The install still
    // returns 0, so comparing the rows is what shows that the old set was kept whole.
    Run("create temp trigger refuse before insert on ModuleProperties begin select raise(abort, 'no'); end");
    EXPECT_EQ(Install(Write(uploads.File("my.mod"), kExample), true), 0);
    EXPECT_EQ(AllRows(), upgraded);
}

TEST_F(ModuleTest, UndecryptableFilesGiveTwo)
{
    Bytes plain = ModulePlain("ModID\tx\n", {});
    plain[3] = 200;  // L past the decrypted bytes
    WriteFileBytes(uploads.File("long.mod"), maker.File(plain));
    WriteFileBytes(uploads.File("plain.mod"), plain);
    // The first file decrypts, but its length of 200 runs past the content; the second was not
    // encrypted. Both end in the same code and message.
    for (const char* name : {"long.mod", "plain.mod"}) {
        std::string error;
        EXPECT_EQ(Install(uploads.File(name), false, &error), 2) << name;
        EXPECT_EQ(error, "Error decrypting module file\n");
    }
    EXPECT_EQ(Install(uploads.File("missing.mod"), false), 1);
    EXPECT_TRUE(AllRows().empty());
}

TEST_F(ModuleTest, StartRegistersEveryModuleOfTheFolder)
{
    files->InstallAllModules(config);
    // With no module in the folder, one entry with empty text is still logged, and the modules
    // count as registered.
    EXPECT_EQ(eventLog, std::vector<std::string>{""});
    EXPECT_TRUE(files->ModulesRegistered());

    Write(install + "b.mod", "ModID\tb\n");
    Write(install + "a.mod", "ModID\ta\n");
    WriteFileBytes(install + "c.mod", Bytes(40, 1));
    fs::create_directory(install + "dir.mod");
    std::vector<std::string> entries;
    // From here on entries go to this writer, which also checks their type.
    SetEventLogWriter([&](int type, const std::string& text) {
        entries.push_back(text);
        EXPECT_EQ(type, EVENTLOG_WARNING_TYPE);
    });
    files->InstallAllModules(config);
    // One entry reports the whole folder in name order, although "b.mod" was written first. The
    // directory called "dir.mod" gets no line, and the file that fails does not stop the others.
    EXPECT_EQ(entries, std::vector<std::string>{"Module Successfully Added " + install + "a.mod.\n" +
                                                "Module Successfully Added " + install + "b.mod.\n" +
                                                "Module install failed : " + install + "c.mod.\n"});
    EXPECT_EQ(Rows("select ModId from Modules order by ModId"), (std::vector<std::string>{"a", "b"}));
    // The failed file was in the folder from the start, so it must not be deleted like a refused
    // copy.
    EXPECT_TRUE(fs::exists(install + "c.mod"));
}

TEST_F(ModuleTest, ReaderGivesTheDataPart)
{
    const Bytes data = maker.Random(5000);
    const std::string path = Write(install + "video.mod", kExample, data);
    std::vector<uint8_t> served;
    ASSERT_TRUE(files->ReadModuleData("video.mod", served));
    // From 4 + L to the decrypt step's length (the file's), as terminals have always been sent.
    ASSERT_EQ(served.size(), fs::file_size(path) - 4 - kExample.size());
    EXPECT_TRUE(std::equal(data.begin(), data.end(), served.begin()));
    // The encrypted file is longer than its plaintext, so the length taken from it reaches past
    // the 5000 data bytes; that tail must be zeros.
    EXPECT_TRUE(std::all_of(served.begin() + long(data.size()), served.end(), [](uint8_t b) { return b == 0; }));

    // Names with a folder part are refused, even below the install folder, and so is the server's
    // database.
    for (const char* refused : {"../video.mod", "sub/video.mod", "missing.mod", "Corviskline.db"})
        EXPECT_FALSE(files->ReadModuleData(refused, served)) << refused;
}

}  // namespace
