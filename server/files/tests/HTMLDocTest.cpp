/*
 * Loads HTML text into a tree of tags and checks what the tree writes back, how it nests, and how
 * it can be searched, edited and copied. Many cases use one of two helpers: one returns the text
 * the document writes, the other draws the nesting, so a change in output can be told from a
 * change in structure. Other tests step through the root's children by position, so the order of
 * top-level tags in their input matters. The last tests cover refused input and files on disk.
 */
#include "HTMLComment.h"
#include "HTMLDoc.h"
#include "HTMLParser.h"
#include "HTMLTable.h"
#include "HTMLTagFactory.h"
#include "HTMLText.h"
#include "StringArrayEx.h"
#include "testing/ScratchDir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>

namespace {

// A failed load is reported with its input but does not stop the test, so the caller's comparison
// still runs on what the document holds.
std::string RoundTrip(const std::string& input)
{
    CHTMLDoc doc;
    EXPECT_TRUE(doc.LoadText(input)) << input;
    return doc.GetText();
}

// The tree as "name[children]" with text nodes as 'text'; shows how the parser nested things.
std::string Shape(const CHTMLTag& tag)
{
    // Text nodes derive from the tag type, so this cast has to come first; otherwise their text
    // would be missing from the shape.
    if (const auto* text = dynamic_cast<const CHTMLText*>(&tag)) return "'" + text->text + "'";
    // An end tag that closed nothing stays in the tree as a node of its own and is drawn with a
    // slash, such as "/div".
    std::string shape = tag.start ? tag.name : "/" + tag.name;
    if (tag.children.empty()) return shape;
    shape += "[";
    // A bracket as the last character means that no child has been written yet, so a blank goes
    // only between siblings: two children give "[br 'x']".
    for (const auto& child : tag.children) shape += (shape.back() == '[' ? "" : " ") + Shape(*child);
    return shape + "]";
}

// The root has no name, so the shape of a non-empty document starts with a bare bracket.
std::string Shape(const std::string& input)
{
    CHTMLDoc doc;
    doc.LoadText(input);
    return Shape(doc.Root());
}

}  // namespace

// Tags left open get no end tag, and an end tag without a partner is kept where it stood:
// "<p>a</div>b" comes back unchanged.
TEST(HTMLDocTest, WritesBackWhatItRead)
{
    struct Case { const char* input; const char* written; };
    const Case cases[] = {
        {"<p>Some <b>bold</b> text</p>tail", "<p>Some <b>bold</b> text</p>tail"},
        {"<p>a</div>b", "<p>a</div>b"},
        {"<img src=\"logo.png\">", "<img src=\"logo.png\"/>"},
        {"<a title=\"x>y\">t</a>", "<a title=\"x>y\">t</a>"},
        {"<!--#include virtual=\"header.html\" -->", "<!--#include virtual=\"header.html\" -->"},
        {"just text, no tags", "just text, no tags"},
        {"", ""},
        // The differences from the input: attribute whitespace, the comment opener's blank, "br"
        // with "/>", end tags in the case of their start tags.
        {"<td  a=\"1\"\n   b=\"2\">x</td>", "<td a=\"1\" b=\"2\">x</td>"},
        {"<!-- note -->", "<!--note -->"},
        {"<br>", "<br/>"},
        {"<br/>", "<br/>"},
        {"<P>x</p>", "<P>x</P>"},
        {"<p >x</p>", "<p >x</p>"},
        {"<html><head><meta name=\"a\" content=\"b\"></head></html>",
         "<html><head><meta name=\"a\" content=\"b\"></head></html>"},
        {"<div/>after", "<div/>after"},
        // A "<" without ">" is dropped; the rest is kept.
        {"a < b", "a  b"},
    };
    for (const Case& c : cases) EXPECT_EQ(RoundTrip(c.input), c.written) << c.input;
}

// An end tag closes the innermost open tag if the names match, whatever HTML says about the
// element. In the list case the second "li" nests in the first, and "</ul>" meets an open "li", so
// it becomes a leaf and "x" stays inside. A "<" without ">" makes a nameless tag that takes in the
// rest.
TEST(HTMLDocTest, NestsByNameAlone)
{
    struct Case { const char* input; const char* shape; };
    const Case cases[] = {
        {"<p>Some <b>bold</b> text</p>tail", "[p['Some ' b['bold'] ' text'] 'tail']"},
        {"<p>a</div>b", "[p['a' /div 'b']]"},
        {"<ul><li>one<li>two</ul>x", "[ul[li['one' li['two' /ul 'x']]]]"},
        {"<br>x<img src=a>y", "[br 'x' img 'y']"},
        {"a < b", "['a ' [' b']]"},
        {"<table><tr><td>1</td></tr></table>", "[table[tr[td['1']]]]"},
        // Quotes open values only after the name: in a name they are plain characters.
        {"<d\"v>x</d\"v>y<a title=\"b>c\">d", "[d\"v['x'] 'y' a['d']]"},
    };
    for (const Case& c : cases) EXPECT_EQ(Shape(c.input), c.shape) << c.input;
}

TEST(HTMLDocTest, KindsAndFlags)
{
    CHTMLDoc doc;
    ASSERT_TRUE(doc.LoadText("<table id=t><tr><td>x</td></tr></table><!-- #include file=\"inc.html\" --><br>"));
    auto position = doc.Root().children.begin();
    auto* table = dynamic_cast<CHTMLTable*>(position->get());
    ASSERT_NE(table, nullptr);
    EXPECT_TRUE(table->end);
    // The cast shows that the parser picked the comment class, and the link is found although a
    // blank stands before "#include".
    auto* comment = dynamic_cast<CHTMLComment*>((++position)->get());
    ASSERT_NE(comment, nullptr);
    EXPECT_TRUE(comment->hasLink);
    EXPECT_EQ(comment->link, "inc.html");
    // The input has a plain "<br>" without a slash, so these flags cannot come from how the tag
    // was closed.
    const CHTMLTag& br = **++position;
    EXPECT_TRUE(br.empty);
    EXPECT_FALSE(br.container);
}

TEST(HTMLDocTest, AttributeListQuirks)
{
    CHTMLDoc doc;
    ASSERT_TRUE(doc.LoadText("<td nowrap class=\"c d\" id = \"x\" title>t</td>"));
    const CHTMLTag& td = *doc.Root().children.front();
    ASSERT_EQ(td.attributes.size(), 3u);
    // A bare word joins the name=value pair after it.
    EXPECT_EQ(td.attributes[0], "nowrap class=\"c d\"");
    // The name is what stands before "=", here "nowrap class", so asking for "class" gives an
    // empty string. Names match in any case, quotes are taken off the value, and blanks around "="
    // do no harm.
    EXPECT_EQ(td.GetAttribute("class"), "");
    EXPECT_EQ(td.GetAttribute("NOWRAP CLASS"), "c d");
    EXPECT_EQ(td.GetAttribute("id"), "x");
    EXPECT_EQ(td.GetAttribute("missing"), "");
}

TEST(HTMLDocTest, LinksOnceInDocumentOrder)
{
    CHTMLDoc doc;
    ASSERT_TRUE(doc.LoadText("<!--#include file=\"head.html\" --><img src=\"a.png\"><p><img src=a.png>"
                             "<script src=\"s.js\"></script></p><embed><!--#include virtual=\"head.html\" -->"));
    CStringArrayEx links;
    // The list starts with an entry to show that GetLinks replaces the old contents instead of
    // adding to them.
    links.push_back("stale");
    doc.GetLinks(links);
    EXPECT_EQ(links, (std::vector<std::string>{"head.html", "a.png", "s.js"}));
}

TEST(HTMLDocTest, FindAndReplace)
{
    CHTMLDoc doc;
    ASSERT_TRUE(doc.LoadText("<div id=Outer><p id=\"inner\"><var class=a>1</var></p><var class=b>2</var></div>"));
    EXPECT_EQ(doc.FindById("OUTER"), &*doc.Root().children.front());
    EXPECT_EQ(doc.FindById("inner")->name, "p");
    EXPECT_EQ(doc.FindById("none"), nullptr);
    EXPECT_EQ(doc.FindTag("VAR")->GetAttribute("class"), "a");
    // With false the search stays among the direct children, and "p" is one level further down,
    // inside the "div".
    EXPECT_EQ(doc.Root().FindTag("p", false), nullptr);

    int seen = 0;
    doc.Root().ForEachNamed(
        "var",
        [&](CHTMLTag& parent, CHTMLTagList::iterator position) {
            ++seen;
            // The replacement text is built from the old tag before ReplaceChild runs, as
            // arguments are evaluated first. The walk has to go on from a position whose node was
            // just swapped; the count of 2 proves that it does.
            parent.ReplaceChild(position, CHTMLTagFactory::CreateText("[" + (*position)->GetAttribute("class") + "]"));
            return true;
        },
        true);
    EXPECT_EQ(seen, 2);
    EXPECT_EQ(doc.GetText(), "<div id=Outer><p id=\"inner\">[a]</p>[b]</div>");
}

TEST(HTMLDocTest, CopyFromMakesPlainTagsWithoutText)
{
    CHTMLDoc doc;
    ASSERT_TRUE(doc.LoadText("<tr class=r><td>one</td><td><table><tr><td>two</td></tr></table></td></tr>"));
    CHTMLTag copy;
    copy.CopyFrom(*doc.Root().children.front());
    EXPECT_EQ(copy.GetText(), "<tr class=r><td></td><td><table><tr><td></td></tr></table></td></tr>");
    // The nested table was a CHTMLTable in the source, but its copy is a plain tag, so table
    // methods are not available on it.
    const CHTMLTag& inner = *copy.children.back()->children.front();
    EXPECT_EQ(dynamic_cast<const CHTMLTable*>(&inner), nullptr);
}

TEST(HTMLDocTest, TableRows)
{
    CHTMLDoc doc;
    ASSERT_TRUE(doc.LoadText("<table><caption>c</caption><tr><th>a</th><td>b</td><x>c</x></tr><tr></tr></table>"
                             "<table></table><table>text</table>"));
    auto position = doc.Root().children.begin();
    auto& table = dynamic_cast<CHTMLTable&>(**position);
    // "th" and "td" count as cells, "x" does not, and the caption is not taken for a row. Rows
    // count from 0, so row 1 is the last child here.
    EXPECT_EQ(table.GetColumnCount(), 2u);
    EXPECT_EQ(table.GetRow(1), &*table.children.back());
    EXPECT_EQ(table.GetRow(2), nullptr);
    table.AppendRow(2);
    // The position given is the caption's, yet the new row lands behind the caption and before the
    // first existing row.
    table.InsertRow(table.children.begin(), 1);
    EXPECT_EQ(table.GetText(), "<table><caption>c</caption><tr><td></td></tr><tr><th>a</th><td>b</td><x>c</x></tr><tr></tr>"
                               "<tr><td></td><td></td></tr></table>");

    auto& empty = dynamic_cast<CHTMLTable&>(**++position);
    EXPECT_THROW(empty.GetColumnCount(), std::invalid_argument);
    // Appending needs the table to have some child already: an empty table returns null and stays
    // unchanged, while the table that holds just text accepts a row, although its column count
    // throws too.
    EXPECT_EQ(empty.AppendRow(3), nullptr);
    EXPECT_EQ(empty.GetText(), "<table></table>");
    auto& textOnly = dynamic_cast<CHTMLTable&>(**++position);
    EXPECT_THROW(textOnly.GetColumnCount(), std::invalid_argument);
    ASSERT_NE(textOnly.AppendRow(1), nullptr);
}

TEST(HTMLDocTest, LoadFailures)
{
    CScratchDir dir;
    CHTMLDoc doc;
    EXPECT_FALSE(doc.LoadFile(dir.File("missing.html")));
    // An empty end tag closes the root before the end.
    EXPECT_FALSE(doc.LoadText("a</>b"));

    std::string nested;
    // Exactly kMaxHTMLDepth open tags, with text inside the innermost, must still load.
    for (int i = 0; i < kMaxHTMLDepth; ++i) nested += "<div>";
    doc.Clear();
    EXPECT_TRUE(doc.LoadText(nested + "x"));
    EXPECT_EQ(doc.GetText(), nested + "x");
    // Far deeper input, unclosed tags and "<" without ">": refused without exhausting the stack.
    for (const std::string& piece : {std::string("<div>"), std::string("<"), std::string("<b><i>")}) {
        std::string deep;
        for (int i = 0; i < 100000; ++i) deep += piece;
        doc.Clear();
        EXPECT_FALSE(doc.LoadText(deep)) << piece;
        // The tree left by a refused load must still be writable; the result is ignored because
        // returning at all is what counts.
        doc.GetText();
    }
}

TEST(HTMLDocTest, FileRoundTrip)
{
    CScratchDir dir;
    using namespace std::string_literals;
    // The "s" suffix keeps the zero byte and what follows it; as a plain C string the text would
    // end after "x".
    const std::string text = "<html><body>\r\n<p>x\0y</p></body></html>"s;
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // LoadFile reads it.
    std::ofstream(dir.File("in.html"), std::ios::binary) << text;
    CHTMLDoc doc;
    ASSERT_TRUE(doc.LoadFile(dir.File("in.html")));
    ASSERT_TRUE(doc.SaveFile(dir.File("out.html")));
    std::ifstream in(dir.File("out.html"), std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), text);
    EXPECT_FALSE(doc.SaveFile(dir.File("no/such/folder.html")));
}
