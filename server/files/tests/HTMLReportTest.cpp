/*
 * Parses query files, reads a report template's head and fills its body from query results, then
 * compares the HTML written. A report is loaded as text, after which Prepare reads the head and
 * the query files from a folder, while the tests that fill tables call ReadHead and set the
 * results by hand, so no database is needed. The head creates the query file entries in the order
 * of their "meta" tags, so it must be read before a test indexes them, and results must be set
 * before FillTables.
 */
#include "HTMLParser.h"
#include "HTMLReport.h"
#include "HTMLSqlQueryFile.h"
#include "ReportTime.h"
#include "testing/ScratchDir.h"

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <string>

namespace {

// Appends to whatever the result holds, so it is called once per query file. Columns go in before
// rows so that the cells have a place; a row may have fewer cells than there are columns, but not
// more.
void SetResult(CHTMLSqlQueryFile& query, const std::vector<std::string>& columns,
               const std::vector<std::vector<std::string>>& rows)
{
    for (const auto& column : columns) query.result.AddColumn(column, 1);
    for (const auto& cells : rows) {
        const int64_t row = query.result.AddRows(1);
        for (size_t c = 0; c < cells.size(); ++c) query.result.SetStringAt(row, int64_t(c), cells[c]);
    }
}

// The body and html tags are left open. Callers add the end tags themselves or leave them out,
// which the parser accepts.
std::string Head(const std::string& metas) { return "<html><head>" + metas + "</head><body>"; }

}  // namespace

TEST(HTMLSqlQueryFileTest, Sections)
{
    CHTMLSqlQueryFile file("q.sql", "q");
    // Section names match in any case, and line ends may be mixed. A "[var]" section holds one
    // variable as name, type, label and an optional default, so three sections give three
    // variables.
    file.Parse("# a comment\r\n[Title]\r\n  Terminal list \r\n[VAR]\nModel,string,Model label\n"
               "[var]\nLimit,int,Rows,25\r\n[var]\nRatio,real,R,0.5\n[SQL HISTORY]\nselect *\r\n"
               "from t where m = ?\n  limit ?\n");
    EXPECT_EQ(file.title, "Terminal list");
    EXPECT_TRUE(file.history);
    EXPECT_FALSE(file.storedProcedure || file.script);
    // SQL keeps its own line ends and indentation, unlike the title, which is trimmed.
    EXPECT_EQ(file.text, "select *\r\nfrom t where m = ?\n  limit ?\n");
    ASSERT_EQ(file.variables.size(), 3u);
    EXPECT_EQ(file.variables[0].GetName(), "Model");
    EXPECT_EQ(file.variables[0].label, "Model label");
    // Without a default the variable holds no value yet, so its type is none although it was
    // declared a string. "Rows,25" gives the next one an integer value at once.
    EXPECT_EQ(file.variables[0].GetType(), CSqlValue::TypeNone);
    EXPECT_EQ(file.variables[1].GetType(), CSqlValue::TypeInt64);
    EXPECT_EQ(file.variables[1].GetInt64(), 25);
    EXPECT_DOUBLE_EQ(file.variables[2].GetDouble(), 0.5);
    EXPECT_EQ(file.variables.FindByName("RATIO"), &file.variables[2]);
    EXPECT_TRUE(file.error.empty());

    CHTMLSqlQueryFile procedure("p.sql", "p");
    procedure.Parse("[storedproc]\r\n  terminalconfig \r\n\r\n");
    EXPECT_TRUE(procedure.storedProcedure);
    // The procedure name loses the blanks and line ends around it, so it can be used as a bare
    // name.
    EXPECT_EQ(procedure.text, "terminalconfig");

    CHTMLSqlQueryFile shortVar("s.sql", "s");
    // Two fields are too few, as the label is missing. The error is recorded, but parsing goes on
    // and the SQL section after it is still read.
    shortVar.Parse("[var]\nname,int\n[sql]\nselect 1");
    EXPECT_FALSE(shortVar.error.empty());
    EXPECT_EQ(shortVar.text, "select 1");
}

TEST(HTMLReportTest, HeadAndBinding)
{
    CScratchDir dir;
    // This file declares "id" twice and the other file declares it once more, so binding has to
    // tell apart both the query and the variable.
    std::ofstream(dir.File("a.sql")) << "[var]\nid,int,Id\n[var]\nid,string,Id as text\n[sql]\nselect ?, ?";
    std::ofstream(dir.File("b.sql")) << "[var]\nid,int,Id\n[sql]\nselect ?";
    CHTMLReport report;
    ASSERT_TRUE(report.LoadText(Head("<meta scheme=\"ReportType\" content=\"Audit\">"
                                     "<meta scheme=\"reportdescription\" content=\"Who did what\">"
                                     "<meta scheme=\"sql\" name=\"A\" content=\"a.sql\">"
                                     "<meta scheme=\"sql\" name=\"b\" content=\"b.sql\">"
                                     "<meta scheme=\"sqlvar\" name=\"a:id\" content=\"int,42\">") +
                                "</body></html>"));
    report.Prepare(dir.File(""));
    EXPECT_EQ(report.reportType, "Audit");
    EXPECT_EQ(report.reportDescription, "Who did what");
    ASSERT_EQ(report.queryFiles.size(), 2u);
    EXPECT_TRUE(report.errors.empty());
    const CHTMLSqlQueryFile& a = *report.queryFiles[0];
    // "a:id" finds the query named "A" in spite of the case and sets its first "id" to 42. The
    // second "id" and the one in the other query stay unbound, and that is not counted as an
    // error.
    EXPECT_TRUE(a.variables[0].bound);
    EXPECT_EQ(a.variables[0].GetInt64(), 42);
    EXPECT_FALSE(a.variables[1].bound);
    EXPECT_FALSE(report.queryFiles[1]->variables[0].bound);
}

TEST(HTMLReportTest, QueryFilesStayInTheTemplateFolder)
{
    CScratchDir dir;
    std::filesystem::create_directories(dir.File("templates/sub"));
    std::ofstream(dir.File("secret.sql")) << "[sql]\nselect secret";
    std::ofstream(dir.File("templates/sub/ok.sql")) << "[sql]\nselect ok";
    CHTMLReport report;
    // Four names are tried: a step up, an absolute path, a subfolder written with a backslash, and
    // a file that does not exist. Just the third may be read.
    ASSERT_TRUE(report.LoadText(Head("<meta scheme=sql name=a content=\"../secret.sql\">"
                                     "<meta scheme=sql name=b content=\"" + dir.File("secret.sql") + "\">"
                                     "<meta scheme=sql name=c content=\"sub\\ok.sql\">"
                                     "<meta scheme=sql name=d content=\"missing.sql\">")));
    report.Prepare(dir.File("templates/"));
    // A refused file still has its entry with empty text, so the entries keep the order of the
    // "meta" tags. The two refusals and the missing file make up the three errors.
    EXPECT_EQ(report.queryFiles[0]->text, "");
    EXPECT_EQ(report.queryFiles[1]->text, "");
    EXPECT_EQ(report.queryFiles[2]->text, "select ok");
    EXPECT_EQ(report.errors.size(), 3u);
}

TEST(HTMLReportTest, VarItems)
{
    CHTMLReport report;
    // The bars between the tags keep results apart, so an empty one shows as two bars in a row.
    // 4294967297 is 2^32 + 1: cut to 32 bits it would become 1 and wrongly give the name "Value".
    // The 20-digit row number does not fit in 64 bits and must be refused, not wrapped.
    ASSERT_TRUE(report.LoadText(
        Head("<meta scheme=sql name=q content=q.sql><meta scheme=sql name=Upper content=u.sql>"
             "<meta scheme=sql name=empty content=e.sql>") +
        "<var class=date>Year=%Y</var>|<var class=DATE>%H:%M</var>|<var class=date>x=" + std::string(200, 'A') +
        "</var>|<var class=q:title></var>|<var class=q:sql></var>|<var class=q:brevane></var>|"
        "<var class=\"q:cell(1,0)\"></var>|<var class=\"q:cell(2,0)\"></var>|<var class=\"q:cell(0,-1)\"></var>|"
        "<var class=\"q:cell(99999999999999999999,0)\"></var>|<var class=\"q:cell(x)\"></var>|"
        "<var class=\"q:columnname(1)\"></var>|<var class=\"q:columnname(2)\"></var>|"
        "<var class=\"q:columnname(4294967297)\"></var>|<var class=q:columncount></var>|<var class=q:rowcount></var>|"
        "<var class=\"q:findentry(name, B, value)\"></var>|<var class=\"q:findentry(name,zz,value)\"></var>|"
        "<var class=\"q:findentry(name,b)\"></var>|<var class=q:other></var>|"
        "<var class=\"Upper:rowcount\">kept</var>|<var class=\"empty:cell(0,0)\"></var>|"
        "<var class=empty:rowcount></var>|<var class=none:title><b>in</b></var>|<var>plain</var></body></html>"));
    report.ReadHead();
    // Title, SQL text and one cell contain markup characters, so the comparison also proves that
    // values are escaped on their way into the page.
    report.queryFiles[0]->title = "T & <i>";
    report.queryFiles[0]->text = "select \"x\"";
    SetResult(*report.queryFiles[0], {"Name", "Value"}, {{"a", "1"}, {"b", "<script>alert(1)</script>"}});
    SetResult(*report.queryFiles[1], {"n"}, {{"1"}});
    // A date tag's own text is its format, and what stands before "=" is dropped: "Year=%Y" gives
    // "2025". The 200-letter format gives nothing. The findentry call looks for the row whose
    // "name" is "B", in any case, and returns its "value" cell. Tags that name an unknown query,
    // or have no class, stay as they were.
    report.FillTables(ReportTime());
    EXPECT_EQ(report.GetText(),
              Head("<meta scheme=sql name=q content=q.sql><meta scheme=sql name=Upper content=u.sql>"
                   "<meta scheme=sql name=empty content=e.sql>") +
                  "2025|14:05||T &amp; &lt;i&gt;|select &quot;x&quot;||b|Invalid row or column|"
                  "Invalid row or column|Invalid row or column|Invalid row or column|Value|Invalid Column Index|"
                  "Invalid Column Index|2|2|&lt;script&gt;alert(1)&lt;/script&gt;|Invalid row or column|"
                  "Invalid number of parameters||<var class=\"Upper:rowcount\">kept</var>|Invalid row or column|0|"
                  "<var class=none:title><b>in</b></var>|<var>plain</var></body></html>");
}

// A header of three "th" and a template row of three "td", filled from two rows of two columns.
TEST(HTMLReportTest, FillsTables)
{
    CHTMLReport report;
    ASSERT_TRUE(report.LoadText(
        Head("<meta scheme=sql name=q content=q.sql><meta scheme=sql name=plain content=p.sql>"
             "<meta scheme=sql name=norows content=n.sql><meta scheme=sql name=notatable content=x.sql>") +
        "<table id=Q><tr><th></th><th>old</th><th></th></tr><tr class=r><td>t</td><td></td><td></td></tr></table>\n"
        "<table id=plain><tr><td></td><td></td></tr></table>\n<table id=norows></table>\n"
        "<div id=notatable></div></body></html>"));
    report.ReadHead();
    // Two columns meet a table of three, so the third header and cell stay empty. A column name is
    // added behind text already in the header: "old" becomes "oldB&amp;". The template row stays
    // in the table, and the rows copied from it keep its attributes but not its text "t".
    SetResult(*report.queryFiles[0], {"A", "B&"}, {{"1", "2"}, {"3", "<4>"}});
    SetResult(*report.queryFiles[1], {"x"}, {{"y"}});
    SetResult(*report.queryFiles[2], {"x"}, {{"y"}});
    SetResult(*report.queryFiles[3], {"x"}, {{"y"}});
    report.FillTables(ReportTime());
    const std::string body = report.GetText().substr(report.GetText().find("<body>"));
    EXPECT_EQ(body, "<body><table id=Q><tr><th>A</th><th>oldB&amp;</th><th></th></tr>"
                    "<tr class=r><td>t</td><td></td><td></td></tr>"
                    "<tr class=r><td>1</td><td>2</td><td></td></tr>"
                    "<tr class=r><td>3</td><td>&lt;4&gt;</td><td></td></tr></table>\n"
                    "<table id=plain><tr><td></td><td></td></tr><tr><td>y</td><td></td></tr></table>\n"
                    "<table id=norows></table>\n<div id=notatable></div></body></html>");
    // Only the table without a row to copy is reported; the "div" that carries a query's id is
    // passed over without an error.
    EXPECT_EQ(report.errors, std::vector<std::string>{"Table 'norows' has no rows"});
}

// Rows added after a template row its input left open get the end tags the row lacked, so the
// filled report reads back as the same tree, however deep the open row nests.
TEST(HTMLReportTest, FilledOpenTemplateLoadsAgain)
{
    // The second depth leaves ten levels for the tags around the "div" run, so a row that nested
    // inside the one before it would go past the limit on reloading.
    for (const int depth : {1, kMaxHTMLDepth - 10}) {
        std::string divs;
        for (int i = 0; i < depth; ++i) divs += "<div>";
        CHTMLReport report;
        ASSERT_TRUE(report.LoadText(Head("<meta scheme=sql name=q content=q.sql>") +
                                    "<table id=q><tr><th></th></tr><tr><td>" + divs + "x"));
        report.ReadHead();
        SetResult(*report.queryFiles[0], {"A"}, {{"1"}, {"2"}});
        report.FillTables(ReportTime());
        const std::string written = report.GetText();
        // The full text is spelled out for one "div". The first two rows are closed because
        // another row follows, while the last one stays open as in the input. The value comes
        // after the copied "div" because it is added at the end of the cell.
        if (depth == 1) {
            EXPECT_EQ(written.substr(written.find("<body>")),
                      "<body><table id=q><tr><th>A</th></tr><tr><td><div>x</div></td></tr>"
                      "<tr><td><div></div>1</td></tr><tr><td><div></div>2");
        }
        CHTMLDoc again;
        ASSERT_TRUE(again.LoadText(written)) << depth;
        // Writing the reloaded tree must give the same text again, which also covers the deep case
        // that is not spelled out above.
        EXPECT_EQ(again.GetText(), written);
    }
}
