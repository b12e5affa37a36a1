/*
 * Checks how a file extension becomes a readable description: globs2 maps the extension to a type,
 * and that type's XML supplies the comment. The fixture writes a small database into a scratch
 * folder so that the results do not depend on the machine; the last test uses the system's own
 * database and is skipped without one.
 */
#include "FileHelpers.h"
#include "MimeDescription.h"
#include "testing/ScratchDir.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

// A database of the test's own, in the layout of shared-mime-info.
class MimeDescriptionTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Each line is weight:type:pattern, with an optional cs flag for patterns that tell upper
        // from lower case. For *.html the type of weight 80 wins over the one of 50.
        std::ofstream(folder.File("globs2")) << "# generated\n"
                                                "80:text/html:*.html\n"
                                                "50:application/xhtml+xml:*.html\n"
                                                "50:text/x-c++src:*.C:cs\n"
                                                "50:text/x-csrc:*.c:cs\n"
                                                "50:text/plain:*.txt\n"
                                                "50:../../etc/passwd:*.evil\n"
                                                "50:text/x-readme:README*\n"
                                                "50:broken\n";
        Define("text/html", "<mime-type type=\"text/html\">\n  <comment>HTML document</comment>\n"
                            "  <comment xml:lang=\"de\">HTML-Dokument</comment>\n</mime-type>\n");
        Define("text/x-c++src", "<comment xml:lang=\"fr\">source C++</comment><comment>C++ source code</comment>");
        Define("text/x-csrc", "<comment>C source code</comment>");
        Define("text/plain", "<comment>plain &amp; simple &lt;text&gt;</comment>");
    }
    // The part before the slash becomes a folder: text/html is written to text/html.xml.
    void Define(const std::string& type, const std::string& xml)
    {
        std::filesystem::create_directories(folder.File(type.substr(0, type.find('/'))));
        std::ofstream(folder.File(type + ".xml")) << xml;
    }
    CScratchDir folder;
};

TEST_F(MimeDescriptionTest, TheHeaviestGlobOfTheExtensionNamesTheTypeWhoseEnglishCommentIsTheDescription)
{
    // "HTML" still finds *.html, but "C" and "c" differ because their globs carry cs. README* is a
    // name pattern, not an extension, so it gives nothing.
    const std::pair<const char*, const char*> cases[] = {
        {"html", "HTML document"}, {"HTML", "HTML document"}, {"C", "C++ source code"}, {"c", "C source code"},
        {"txt", "plain & simple <text>"}, {"evil", ""}, {"md", ""}, {"README", ""}, {"", ""},
    };
    for (const auto& [extension, description] : cases)
        EXPECT_EQ(MimeDescription(extension, folder.File("")), description) << extension;
    EXPECT_EQ(MimeDescription("html", folder.File("missing")), "");
}

TEST(FileTypeDescription, TheSystemDatabaseOrTheExtensionAndFile)
{
    if (!std::filesystem::exists(std::string(kSharedMimeFolder) + "/globs2")) GTEST_SKIP() << "no shared-mime-info";
    const std::pair<const char*, const char*> cases[] = {
        {"html", "HTML document"}, {"csv", "CSV document"}, {"sql", "SQL code"}, {"brevanerpt", "brevanerpt File"}};
    // An extension the database does not know falls back to its own text followed by "File".
    for (const auto& [extension, description] : cases) EXPECT_EQ(GetFileTypeDescription(extension), description);
}

}  // namespace
