// Report templates: any bytes parse without reading past the buffer or exhausting the stack, a
// successful load writes text that loads again (or that the reader refuses for its nesting: a
// malformed template, an unclosed "<" or an odd quote, can read back shaped otherwise), and the
// report's head, links and filling walk the tree whatever its shape.
// Under 500 inputs a second on a grown corpus (about 650 on the seeds, 150 on a loaded machine):
// its inputs nest containers hundreds deep, and each is parsed, filled (row copies of deep
// subtrees), written and parsed again, recursion and allocations that the sanitizers slow most.
#include "FuzzCheck.h"
#include "HTMLParser.h"
#include "HTMLReport.h"
#include "StringArrayEx.h"

#include <cstdint>
#include <string>

namespace {

// Whether the reader stopped for the nesting: it keeps the container it found past its limit.
bool NestsPastTheLimit(const CHTMLTag& tag, int depth = 0)
{
    if (depth > kMaxHTMLDepth) return tag.container && !tag.empty;
    for (const auto& child : tag.children)
        if (NestsPastTheLimit(*child, depth + 1)) return true;
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    CHTMLReport report;
    const bool loaded = report.LoadText(text);
    CStringArrayEx links;
    report.GetLinks(links);
    report.ReadHead();
    for (const auto& query : report.queryFiles) {
        query->result.AddColumn("a", 1);
        query->result.SetStringAt(query->result.AddRows(1), 0, "<&>");
    }
    report.FillTables(0);
    const std::string written = report.GetText();
    if (loaded) {
        CHTMLDoc again;
        FUZZ_CHECK(again.LoadText(written) || NestsPastTheLimit(again.Root()));
    }
    return 0;
}
