/*
 * Installs report templates and report queries into a scratch folder and checks the return codes,
 * the error text, the event log and the rows left in Reports and ReportQuery. Source writes an
 * incoming file, the install copies it into ReportTemplates, and the database row is then read
 * back. The last test instead puts files straight into ReportTemplates and registers them all in
 * one call.
 */
#include "FilesFixture.h"

#include <filesystem>
#include <fstream>

namespace {

const char* const kTemplate =
    "<html><head><meta scheme=\"reporttype\" content=\"Terminals\">"
    "<meta scheme=\"reportdescription\" content=\"%s\"></head><body></body></html>";

std::string TemplateText(const std::string& description)
{
    std::string text = kTemplate;
    // The placeholder is replaced as plain text, so percent signs in a description have no special
    // meaning.
    text.replace(text.find("%s"), 2, description);
    return text;
}

class ReportInstallTest : public FilesFixture
{
protected:
    // Writes to "incoming", apart from the folder the install copies into. Calling it again with
    // the same name replaces the contents, and the temporary stream is closed before the path is
    // returned.
    std::string Source(const std::string& name, const std::string& text)
    {
        std::filesystem::create_directories(folder.File("incoming"));
        const std::string path = folder.File("incoming/" + name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        return path;
    }
};

}  // namespace

TEST_F(ReportInstallTest, InstallTwiceNeedsOverwrite)
{
    std::filesystem::create_directories(folder.File("ReportTemplates"));
    std::string error;
    ASSERT_EQ(files->InstallReportFile(Source("AuditTemplate.html", TemplateText("first")), error, false, false), 0);
    EXPECT_EQ(Rows("select Description, Type, Template from Reports"),
              std::vector<std::string>{"first|Terminals|AuditTemplate.html"});

    const std::string second = Source("AuditTemplate.html", TemplateText("second"));
    // The refusal goes by file name: the description differs, yet the first row must survive.
    EXPECT_EQ(files->InstallReportFile(second, error, false, false), 4);
    EXPECT_EQ(error, "Report already installed");
    EXPECT_EQ(Rows("select Description from Reports"), std::vector<std::string>{"first"});

    error.clear();
    EXPECT_EQ(files->InstallReportFile(second, error, true, true), 0);
    EXPECT_EQ(Rows("select Description, Template from Reports"), std::vector<std::string>{"second|AuditTemplate.html"});
    // The size tells the two versions apart, since "second" is one byte longer than "first"; the
    // row alone would not show that the file was copied again.
    EXPECT_EQ(ReadFileBytes(folder.File("ReportTemplates/AuditTemplate.html")).size(), TemplateText("second").size());

    ASSERT_EQ(files->InstallReportQueryFile(Source("list.sql", "[sql]\nselect 1"), error, false, false), 0);
    EXPECT_EQ(files->InstallReportQueryFile(Source("list.sql", "[sql]\nselect 2"), error, false, false), 4);
    EXPECT_EQ(error, "Report Query already installed");
    // A second row for the same file would appear here as a second element.
    EXPECT_EQ(Rows("select File from ReportQuery"), std::vector<std::string>{"list.sql"});
}

TEST_F(ReportInstallTest, FailedInstalls)
{
    std::string error;
    // No "ReportTemplates" folder to copy into.
    EXPECT_EQ(files->InstallReportFile(Source("XTemplate.html", TemplateText("x")), error, false, false), 1);
    std::filesystem::create_directories(folder.File("ReportTemplates"));
    // A template whose parse cannot reach its end is not registered.
    EXPECT_EQ(files->InstallReportFile(Source("BadTemplate.html", "<p></p></>x"), error, false, false), -1);
    // The message names the copy in ReportTemplates, not the source, so the parse runs on the
    // copied file.
    EXPECT_EQ(error, "Report file '" + folder.File("ReportTemplates/BadTemplate.html") + "' not found");
    EXPECT_EQ(files->RegisterReportQuery(folder.File("ReportTemplates/none.sql"), config, error), -1);
    EXPECT_TRUE(Rows("select * from Reports").empty());
}

TEST_F(ReportInstallTest, RegistersTemplatesAndQueriesAtStart)
{
    const std::string templates = folder.File("ReportTemplates/");
    // A directory with a fitting name must be passed over, leaving neither a row nor a log entry.
    std::filesystem::create_directories(templates + "DirTemplate.html");
    // The two "not a report" entries hold valid template text, so only their names keep them out:
    // header.html lacks the "Template.html" ending and Template.htm has another extension.
    for (const auto& [name, text] : std::vector<std::pair<std::string, std::string>>{
             {"BTemplate.html", TemplateText("b")},
             {"ATemplate.html", TemplateText("a")},
             {"BadTemplate.html", "x</>y"},
             {"header.html", TemplateText("not a report")},
             {"Template.htm", TemplateText("not a report either")},
             {"one.sql", "[sql]\nselect 1"},
             {"notes.txt", "x"}})
        std::ofstream(templates + name) << text;
    files->InstallAllReports(config);
    // Sorting in the query keeps the result independent of the order in which the folder is read.
    EXPECT_EQ(Rows("select Template, Description from Reports order by Template"),
              (std::vector<std::string>{"ATemplate.html|a", "BTemplate.html|b"}));
    EXPECT_EQ(Rows("select File from ReportQuery"), std::vector<std::string>{"one.sql"});
    // One bad template is logged and does not stop the others; the exact match also shows that
    // skipped files log nothing.
    EXPECT_EQ(eventLog, std::vector<std::string>{"Report file '" + templates + "BadTemplate.html' not found"});
}
