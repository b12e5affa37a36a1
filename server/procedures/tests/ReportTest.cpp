/*
 * Runs the report procedures end to end and compares the files they write. A test puts HTML
 * templates and the query files they name into ReportTemplates, calls RunReport through the
 * fixture's RunAs, then checks the answer rows and the text found under Reports. Queries draw on
 * two databases, the fixture's configuration database and a history database with a thread of its
 * own. The clock is fixed, so file names and dates in the expected texts are constant.
 */
#include "HistoryDBThread.h"
#include "ProceduresFixture.h"
#include "ReportEnvironment.h"
#include "ReportTime.h"
#include "SqlVariableArray.h"
#include "testing/BuildPath.h"

#include <libxml/HTMLparser.h>

#include <filesystem>
#include <fstream>

namespace {

// Adds the history database, the two report folders and the report environment to the base
// fixture.
class ReportTest : public ProceduresFixture
{
protected:
    void SetUp() override
    {
        ProceduresFixture::SetUp();
        std::filesystem::create_directories(folder.File("ReportTemplates"));
        std::filesystem::create_directories(folder.File("Reports"));
        history.SetDatabaseFile(folder.File("CKHistory.db"));
        ASSERT_TRUE(history.StartThread());
        // Set last, because the environment keeps a pointer to the history thread, which has to be
        // running by then. The clock hands out a default ReportTime, which the expected names show
        // as 2025_03_03_14_05.
        SetReportEnvironment({folder.File(""), &history, [] { return ReportTime(); }});
    }
    void TearDown() override
    {
        // Reverse order of SetUp: the environment drops its pointer to the history thread before
        // that thread stops.
        SetReportEnvironment({});
        history.Stop(0);
        ProceduresFixture::TearDown();
    }

    // Stores templates and query files alike. The stream closes at the end of the statement, so
    // the file is complete before a report runs.
    void Template(const std::string& name, const std::string& text)
    {
        std::ofstream(folder.File("ReportTemplates/" + name), std::ios::binary) << text;
    }

    // The answer rows as "OutputFile|Error".
    static std::vector<std::string> Answer(const CDataTable& output)
    {
        std::vector<std::string> rows;
        for (int64_t row = 0; row < output.GetRowCount(); ++row)
            rows.push_back(output.GetString(row, "OutputFile") + "|" + output.GetString(row, "Error"));
        return rows;
    }

    // An empty outputFile leaves the naming to the procedure. TextTable splits at "|", so neither
    // argument can contain that character.
    CDataTable Run(const std::string& file, const std::string& outputFile = "")
    {
        return RunAs(kAdmin, "RunReport", TextTable({"File|OutputFile", file + "|" + outputFile}));
    }

    // A file that does not exist reads as empty text, so a comparison with non-empty text also
    // proves that the report was written.
    std::string Written(const std::string& name)
    {
        std::ifstream in(folder.File("Reports/" + name), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }

    CHistoryDBThread history;
};

// A meta line with scheme sql ties an item name to a query file, and the sqlvar line gives the
// item "groups" the integer 0 for its variable "system". In the body, cell(row,column) counts from
// zero: tcl:cell(0,1) takes the second column of the first row.
const char* const kAuditTemplate =
    "<html><head><title>Audit</title>\n"
    "<meta scheme=\"sql\" name=\"groups\" content=\"groups.sql\">\n"
    "<meta scheme=\"sql\" name=\"events\" content=\"events.sql\">\n"
    "<meta scheme=\"sql\" name=\"tcl\" content=\"tcl.sql\">\n"
    "<meta scheme=\"sqlvar\" name=\"groups:system\" content=\"int,0\">\n"
    "</head><body><!--#include virtual=\"header.html\" -->\n"
    "<!--#include file=\"http://example.com/a.html\" --><img src=\"logo.png\"><img src=\"../up.png\">\n"
    "<h1><var class=\"groups:title\"></var> at <var class=\"date\">at=%Y-%m-%d %H:%M</var></h1>\n"
    "<table id=\"groups\"><tr><th></th><th></th></tr></table>\n"
    "<p><var class=\"events:cell(0,0)\"></var> <var class=\"tcl:cell(0,1)\"></var></p>\n"
    "</body></html>\n";

}  // namespace

// Covers one item of each source in a single report: a query with a variable, a history query and
// a Tcl script.
TEST_F(ReportTest, BuildsTheReportFromItsItems)
{
    // The rows get the ids 1, 2 and 3. Admins is a system group, so the query leaves it out and
    // the table shows ids 1 and 3.
    Sql("insert into AccessGroups (Name, SystemGroup) values ('Operators', 0), ('Admins', 1), ('Night <shift>', 0)");
    CBrevaneQuery event;
    // Sql would run this on the configuration database; EventHistory is in the other one, so the
    // query is executed on the history thread.
    event.SetSql("insert into EventHistory (Parameter, Description) values ('Login', 'admin logged in')");
    ASSERT_EQ(event.Execute(history), 0);
    Template("AuditTemplate.html", kAuditTemplate);
    // The [var] line declares "system" without a value, and the 0 from the template's sqlvar line
    // fills the question mark.
    Template("groups.sql", "[title]\nAccess groups\n[var]\nsystem,int,System\n[sql]\n"
                           "select Name, id from AccessGroups where SystemGroup = ? order by id\n");
    Template("events.sql", "[SQL HISTORY]\nselect Description from EventHistory\n");
    Template("tcl.sql", "[script]\nSqlQuery {SELECT 'x' AS a, 'from Tcl' AS b}\n");

    const CDataTable output = Run("AuditTemplate.html");
    // The report comes first, followed by the local files it refers to. The http include and
    // "../up.png", which leads out of the folder, are not listed.
    EXPECT_EQ(Answer(output), (std::vector<std::string>{"Audit_2025_03_03_14_05.html|", "header.html|", "logo.png|"}));
    // The empty heading cells take the column names, and data is escaped, so "Night <shift>"
    // appears as &lt;shift&gt;. The "at=" before the date pattern is not printed; the "at" in the
    // heading is the template's own text.
    EXPECT_EQ(Written("Audit_2025_03_03_14_05.html"),
              "<html><head><title>Audit</title>\n"
              "<meta scheme=\"sql\" name=\"groups\" content=\"groups.sql\">\n"
              "<meta scheme=\"sql\" name=\"events\" content=\"events.sql\">\n"
              "<meta scheme=\"sql\" name=\"tcl\" content=\"tcl.sql\">\n"
              "<meta scheme=\"sqlvar\" name=\"groups:system\" content=\"int,0\">\n"
              "</head><body><!--#include virtual=\"header.html\" -->\n"
              "<!--#include file=\"http://example.com/a.html\" --><img src=\"logo.png\"/><img src=\"../up.png\"/>\n"
              "<h1>Access groups at 2025-03-03 14:05</h1>\n"
              "<table id=\"groups\"><tr><th>Name</th><th>id</th></tr>"
              "<tr><td>Operators</td><td>1</td></tr><tr><td>Night &lt;shift&gt;</td><td>3</td></tr></table>\n"
              "<p>admin logged in from Tcl</p>\n"
              "</body></html>\n");
}

// Traces how the name of the written file follows from the template name, the requested name and
// the clock.
TEST_F(ReportTest, OutputNames)
{
    Template("AuditTemplate.html", "<p>x</p>");
    Template("NoWord", "<p>x</p>");
    struct Case { const char* file; const char* output; const char* name; bool error; };
    // Without a requested name, the word "Template" is dropped and the time goes before the
    // extension: "AuditTemplate.html" becomes "Audit_2025_03_03_14_05.html". In requested names
    // the time pattern is filled in and ":" and "/" turn into "_", so "%d/%m.html" gives
    // "03_03.html". Names that climb out, start at the root or hold a backslash come back
    // unchanged with an error. An empty File returns the requested name without an error.
    const Case cases[] = {
        {"AuditTemplate.html", "", "Audit_2025_03_03_14_05.html", false},
        {"NoWord", "", "NoWord_2025_03_03_14_05", false},
        {"AuditTemplate.html", "Shift %H:%M.html", "Shift 14_05.html", false},
        {"AuditTemplate.html", "%d/%m.html", "03_03.html", false},
        {"AuditTemplate.html", "mine.html", "mine.html", false},
        {"AuditTemplate.html", "../x.html", "../x.html", true},
        {"AuditTemplate.html", "sub\\x.html", "sub\\x.html", true},
        {"AuditTemplate.html", "sub/x.html", "sub_x.html", false},
        {"AuditTemplate.html", "/tmp/x.html", "/tmp/x.html", true},
        {"../AuditTemplate.html", "", ".._Audit_2025_03_03_14_05.html", true},
        {"/etc/passwd", "", "_etc_passwd_2025_03_03_14_05", true},
        {"Missing.html", "", "Missing_2025_03_03_14_05.html", true},
        {"", "", "", false},
        {"", "asked.html", "asked.html", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.file) + " / " + c.output);
        const CDataTable output = Run(c.file, c.output);
        // Fatal, because the checks below read row 0.
        ASSERT_EQ(output.GetRowCount(), 1);
        EXPECT_EQ(output.GetString(0, "OutputFile"), c.name);
        EXPECT_EQ(output.GetString(0, "Error").empty(), !c.error) << output.GetString(0, "Error");
    }
    // This is where "Reports/../x.html" would have ended up.
    EXPECT_FALSE(std::filesystem::exists(folder.File("x.html")));
    EXPECT_EQ(Written("mine.html"), "<p>x</p>");
    // A missing template still gives its (empty) report.
    EXPECT_TRUE(std::filesystem::exists(folder.File("Reports/Missing_2025_03_03_14_05.html")));

    const CDataTable temp = Run("AuditTemplate.html", "temp");
    const std::string name = temp.GetString(0, "OutputFile");
    EXPECT_EQ(name.rfind("TempReport_", 0), 0u) << name;
    // "TempReport_" is 11 characters long; at least one character has to follow, and digits alone
    // are accepted.
    EXPECT_TRUE(name.size() > 11 && name.find_first_not_of("0123456789", 11) == std::string::npos) << name;
    EXPECT_EQ(Written(name), "<p>x</p>");
}

// One template with several broken items: every failure has to be reported, and the sound item
// still has to be filled in.
TEST_F(ReportTest, FailuresReachError)
{
    Template("FailTemplate.html",
             "<head><meta scheme=sql name=bad content=bad.sql><meta scheme=sql name=tcl content=tcl.sql>"
             "<meta scheme=sql name=short content=short.sql><meta scheme=sql name=write content=write.sql>"
             "<meta scheme=sql name=gone content=gone.sql><meta scheme=sql name=good content=good.sql></head>"
             "<table id=good></table><var class=good:cell(0,0)></var>");
    Template("bad.sql", "[sql]\nselect * from NoSuchTable");
    Template("tcl.sql", "[script]\nerror {the script broke}");
    // The [var] line has two fields, while the accepted ones in these tests have at least three,
    // as in "system,int,System".
    Template("short.sql", "[var]\nname,int\n[sql]\nselect 1");
    // The caller is kAdmin with all rights, yet a report query must not change data; the row
    // "kept" shows whether it did.
    Template("write.sql", "[sql]\ndelete from AccessGroups");
    Template("good.sql", "[sql]\nselect 'still here'");
    Sql("insert into AccessGroups (Name) values ('kept')");

    const CDataTable output = Run("FailTemplate.html", "fail.html");
    ASSERT_EQ(output.GetRowCount(), 1);
    const std::string error = output.GetString(0, "Error");
    // All messages arrive together in the Error cell of the single answer row. No gone.sql is
    // written above, which produces the "not found" part, and the table "good" has no row to serve
    // as a pattern.
    for (const char* part : {"'bad' failed: no such table: NoSuchTable", "'tcl' failed: the script broke",
                             "short.sql: a [var] line needs", "'write' failed", "'gone.sql' not found",
                             "Table 'good' has no rows"})
        EXPECT_NE(error.find(part), std::string::npos) << part << " in " << error;
    EXPECT_EQ(Rows("select Name from AccessGroups where Name = 'kept'").GetRowCount(), 1);
    // The table without rows stays as it was, while the cell of the same item is filled with
    // "still here".
    EXPECT_EQ(Written("fail.html"), "<head><meta scheme=sql name=bad content=bad.sql><meta scheme=sql name=tcl "
                                    "content=tcl.sql><meta scheme=sql name=short content=short.sql><meta scheme=sql "
                                    "name=write content=write.sql><meta scheme=sql name=gone content=gone.sql>"
                                    "<meta scheme=sql name=good content=good.sql></head><table id=good></table>"
                                    "still here");
    EXPECT_NE(LogText().find("the script broke"), std::string::npos);
}

// The query has two question marks: the caller's variable takes the first, and the one declared in
// q.sql takes the second.
TEST_F(ReportTest, CallerVariablesBindFirst)
{
    Template("VarTemplate.html", "<head><meta scheme=sql name=q content=q.sql></head><var class=q:cell(0,0)></var>|"
                                 "<var class=q:cell(0,1)></var>");
    Template("q.sql", "[var]\nsecond,string,Second,declared\n[sql]\nselect ?, ?");
    CSqlVariableArray variables;
    variables.AddNameValue("first", "from the caller");
    std::string bytes;
    ASSERT_EQ(variables.ToBytes(bytes), 0);

    CDataTable input = TextTable({"File|OutputFile", "VarTemplate.html|v.html"});
    // TextTable makes text columns, so the blob column for the packed variables is added by hand.
    input.AddColumn("Variables", CDataColumn::TypeBlob);
    input.SetBlob(0, "Variables", CBlob(bytes));
    EXPECT_EQ(Answer(RunAs(kAdmin, "RunReport", input)), std::vector<std::string>{"v.html|"});
    EXPECT_EQ(Written("v.html"), "<head><meta scheme=sql name=q content=q.sql></head>from the caller|declared");

    // Cutting three bytes off the end makes the packed variables unreadable. The new output name
    // keeps the earlier v.html from hiding a file written by mistake.
    input.SetBlob(0, "Variables", CBlob(bytes.substr(0, bytes.size() - 3)));
    input.SetString(0, "OutputFile", "damaged.html");
    const CDataTable damaged = RunAs(kAdmin, "RunReport", input);
    EXPECT_EQ(Answer(damaged), std::vector<std::string>{"damaged.html|The report variables could not be read"});
    // Unreadable variables stop the run before anything is written, unlike a missing template,
    // which still leaves an empty report.
    EXPECT_FALSE(std::filesystem::exists(folder.File("Reports/damaged.html")));
}

// Query files can name a configuration procedure instead of SQL; its [var] lines then carry the
// procedure's inputs.
TEST_F(ReportTest, ConfigurationProcedures)
{
    // Terminal 12 sits below group 10, whose VideoMode row is marked to be imposed, so 12 resolves
    // to the group value 1024x768 beside its own 640x480.
    Sql("INSERT INTO Tree (TerminalId, ParentId) VALUES (10, 0), (12, 10)");
    Sql("INSERT INTO Terminals (TerminalId, Attribute, Type, Value, UseGroupValue) VALUES"
        " (10, 'Name', 'string', 'G', 0), (10, 'VideoMode', 'string', '1024x768', 1),"
        " (12, 'Name', 'string', 'T', 0), (12, 'VideoMode', 'string', '640x480', 0)");
    RebuildTrees();
    // findentry looks for the row whose "attribute" is "videomode", in any letter case, and prints
    // that row's "groupvalue".
    Template("ConfigTemplate.html",
             "<head><meta scheme=sql name=t content=t.sql><meta scheme=sql name=other content=o.sql>"
             "<meta scheme=sql name=typed content=typed.sql></head>"
             "<var class=t:rowcount></var>|<var class=\"t:findentry(attribute,videomode,groupvalue)\"></var>|"
             "<table id=other><tr><td>as prepared</td></tr></table>");
    // The id is listed twice but yields one row, and the property restricts the result to
    // VideoMode, so the row count prints as 1.
    Template("t.sql", "[storedproc]\nterminalconfig\n[var]\nterminalid,string,Ids,12;12\n"
                      "[var]\nproperty,string,Names,VideoMode\n");
    // A procedure name that is not known leaves the table as the template prepared it.
    Template("o.sql", "[storedproc]\nsomethingelse\n");
    // The id list has to be declared as string; the int here leads to the "userid is not text"
    // error.
    Template("typed.sql", "[storedproc]\nuserconfig\n[var]\nuserid,int,Id,5\n");
    const CDataTable output = Run("ConfigTemplate.html", "c.html");
    EXPECT_NE(output.GetString(0, "Error").find("userid is not text"), std::string::npos);
    EXPECT_EQ(Written("c.html"), "<head><meta scheme=sql name=t content=t.sql><meta scheme=sql name=other "
                                 "content=o.sql><meta scheme=sql name=typed content=typed.sql></head>1|1024x768|"
                                 "<table id=other><tr><td>as prepared</td></tr></table>");
}

// The input carries a "user" column as well, and the answer still offers the OutputFile and Error
// columns that Answer reads.
TEST_F(ReportTest, DirectAnswersInItsOwnColumns)
{
    Template("WhoTemplate.html", "<p>who</p>");
    const CDataTable output =
        RunAs(kAdmin, "RunReportDirect", TextTable({"File|OutputFile|user", "WhoTemplate.html|w.html|system"}));
    EXPECT_EQ(Answer(output), std::vector<std::string>{"w.html|"});
    EXPECT_EQ(Written("w.html"), "<p>who</p>");
}

// Cell texts read back by an independent HTML parser: markup from data stays text.
TEST_F(ReportTest, WrittenReportParsesIntoTheCellTexts)
{
    // The second name already looks escaped. Its ampersand has to be escaped again, or the parser
    // would read back "a & b".
    Sql("insert into AccessGroups (Name) values ('<script>alert(1)</script>'), ('a &amp; b'), ('say \"hi\" <b>')");
    Template("XssTemplate.html", "<html><head><meta scheme=sql name=q content=q.sql></head><body>"
                                 "<table id=q><tr><th></th></tr></table></body></html>");
    Template("q.sql", "[sql]\nselect Name from AccessGroups where Name not like 'Brevane%' order by id");
    ASSERT_EQ(Answer(Run("XssTemplate.html", "xss.html")), std::vector<std::string>{"xss.html|"});

    const std::string path = folder.File("Reports/xss.html");
    htmlDocPtr doc = htmlReadFile(path.c_str(), nullptr, HTML_PARSE_NOERROR | HTML_PARSE_NOWARNING);
    ASSERT_NE(doc, nullptr);
    std::vector<std::string> cells;
    int scripts = 0;
    // A std::function, because the lambda calls itself. It walks along the siblings and descends
    // into the children of each node.
    std::function<void(xmlNodePtr)> walk = [&](xmlNodePtr node) {
        for (; node; node = node->next) {
            if (node->type == XML_ELEMENT_NODE) {
                const std::string name = reinterpret_cast<const char*>(node->name);
                if (name == "script") ++scripts;
                if (name == "td") {
                    // libxml2 returns an allocated copy with entities decoded; the caller frees it
                    // once the text is in the vector.
                    xmlChar* content = xmlNodeGetContent(node);
                    cells.emplace_back(reinterpret_cast<const char*>(content));
                    xmlFree(content);
                }
            }
            walk(node->children);
        }
    };
    walk(xmlDocGetRootElement(doc));
    xmlFreeDoc(doc);
    EXPECT_EQ(scripts, 0);
    std::vector<std::string> wanted{"<script>alert(1)</script>", "a &amp; b", "say \"hi\" <b>"};
    // The query sorts by id, so the names inserted here come last. The min keeps the iterator
    // inside the vector when fewer than three cells were found, so the comparison fails cleanly.
    std::vector<std::string> tail(cells.end() - std::min<ptrdiff_t>(3, ptrdiff_t(cells.size())), cells.end());
    EXPECT_EQ(tail, wanted);
}

// The example the documentation shows, installed as an administrator would copy it.
TEST_F(ReportTest, TheDocumentedExampleRuns)
{
    for (const auto& entry : std::filesystem::directory_iterator(std::filesystem::path(REPORT_EXAMPLES)))
        std::filesystem::copy_file(entry.path(), folder.File("ReportTemplates/" + entry.path().filename().string()));
    // A group lives beside the terminals; the example leaves it out.
    Sql("insert into Terminals (TerminalId, Attribute, Value) values (7, 'Name', 'Press 2'), (7, 'Type', 'Terminal'),"
        " (7, 'Model', 'TX-40'), (8, 'Name', 'Packing'), (9, 'Name', 'LineA'), (9, 'Type', 'Group'), (9, 'Model', 'GROUP')");
    // Seven events, two more than the template asks for, so that the limit shows.
    for (int i = 1; i <= 7; ++i) {
        CBrevaneQuery event;
        event.SetSql("insert into EventHistory (Parameter, Description) values ('Boot', 'event " + std::to_string(i) + "')");
        ASSERT_EQ(event.Execute(history), 0);
    }

    ASSERT_EQ(Answer(Run("TerminalListTemplate.html", "list.html")), std::vector<std::string>{"list.html|"});
    const std::string written = Written("list.html");
    EXPECT_NE(written.find("<h1>Terminals, 2025-03-03 14:05</h1>"), std::string::npos) << written;
    // Terminals 7 and 8 count. Number 8 has no Type row and is still listed; number 9 is a group.
    EXPECT_NE(written.find("<p>Terminals: 2</p>"), std::string::npos) << written;
    EXPECT_EQ(written.find("LineA"), std::string::npos) << written;
    // Sorted by name, not by id: Packing (8) precedes Press 2 (7). Its missing Model becomes an
    // empty cell.
    EXPECT_NE(written.find("<tr><th>Name</th><th>Model</th></tr><tr><td>Packing</td><td></td></tr>"
                           "<tr><td>Press 2</td><td>TX-40</td></tr>"),
              std::string::npos)
        << written;
    // The template's sqlvar asks for five events, newest first.
    EXPECT_NE(written.find("<td>event 7</td></tr><tr><td>Boot</td><td>event 6</td>"), std::string::npos) << written;
    // The newest five are 7, 6, 5, 4 and 3, so event 3 is the last one in and event 2 the first
    // one out.
    EXPECT_NE(written.find("event 3"), std::string::npos) << written;
    EXPECT_EQ(written.find("event 2"), std::string::npos) << written;
}
