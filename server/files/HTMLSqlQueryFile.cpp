/*
 * Splits a query file into lines and sorts them into title, variable declarations, flags and query
 * text. Load reads the file and hands it to Parse, which walks the lines once; a title or variable
 * header also consumes the line after it. Parse adds to what the object already holds, so each
 * object is meant for one parse.
 */
#include "HTMLSqlQueryFile.h"

#include "FileHelpers.h"
#include "StringArrayEx.h"
#include "StringEx.h"

#include <vector>

namespace {

enum class Header { None, Title, Var, Sql, SqlHistory, StoredProc, Script };

Header FindHeader(std::string_view line)
{
    static const std::pair<std::string_view, Header> kHeaders[] = {
        {"[title]", Header::Title},         {"[var]", Header::Var},
        {"[sql]", Header::Sql},             {"[sql history]", Header::SqlHistory},
        {"[storedproc]", Header::StoredProc}, {"[script]", Header::Script},
    };
    // The header may stand anywhere in the line. The closing bracket keeps "[sql]" from matching
    // "[sql history]".
    for (const auto& [text, header] : kHeaders)
        if (line.find(text) != std::string_view::npos) return header;
    return Header::None;
}

// Each line with the carriage returns and line feeds that follow it.
std::vector<std::string_view> SplitLines(std::string_view content)
{
    std::vector<std::string_view> lines;
    while (!content.empty()) {
        // "a\r\n\r\nb" gives "a\r\n\r\n" and "b": blank lines join the line before them. No line
        // is ever empty, which lets Parse read its first character unchecked. The views point into
        // content, which must outlive them.
        size_t end = content.find_first_of("\r\n");
        end = end == std::string_view::npos ? content.size() : content.find_first_not_of("\r\n", end);
        if (end == std::string_view::npos) end = content.size();
        lines.push_back(content.substr(0, end));
        content.remove_prefix(end);
    }
    return lines;
}

std::string_view TrimLineEnd(std::string_view line)
{
    const size_t end = line.find_last_not_of("\r\n");
    return end == std::string_view::npos ? std::string_view() : line.substr(0, end + 1);
}

std::string_view TrimTitle(std::string_view line)
{
    const size_t first = line.find_first_not_of(" \r\n");
    if (first == std::string_view::npos) return {};
    return line.substr(first, line.find_last_not_of(" \r\n") - first + 1);
}

}  // namespace

bool CHTMLSqlQueryFile::Load(const std::string& file)
{
    std::vector<uint8_t> buffer;
    if (ReadWholeFile(file, buffer) < 0) return false;
    Parse(std::string_view(reinterpret_cast<const char*>(buffer.data()), buffer.size()));
    return true;
}

void CHTMLSqlQueryFile::Parse(std::string_view content)
{
    const std::vector<std::string_view> lines = SplitLines(content);
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i][0] == '#') continue;
        // Headers match in any letter case only when "[" opens the line; further inside a line
        // they must be lower case.
        const std::string line = lines[i][0] == '[' ? LowerCase(lines[i]) : std::string(lines[i]);
        switch (FindHeader(line)) {
        case Header::Title:
            if (i + 1 < lines.size()) title = TrimTitle(lines[++i]);
            break;
        case Header::Var: {
            if (i + 1 >= lines.size()) break;
            // The line break is cut first, or it would end up in the last field. "from,date,Start"
            // declares a variable without a default; a fourth field supplies one.
            const CStringArrayEx fields(TrimLineEnd(lines[++i]), ',');
            if (fields.size() < 3) {
                // The first failure is kept; parsing goes on with the next line.
                if (error.empty()) error = "Query file " + path + ": a [var] line needs name, type and label";
                break;
            }
            CSqlReportVariable variable;
            variable.SetName(fields[0]);
            variable.typeName = fields[1];
            variable.label = fields[2];
            if (fields.size() > 3) variable.SetTyped(fields[1], fields[3]);
            variables.push_back(std::move(variable));
            break;
        }
        case Header::Sql: history = false; break;
        case Header::SqlHistory: history = true; break;
        case Header::StoredProc: storedProcedure = true; break;
        case Header::Script: script = true; break;
        // The line still has its line break, so the query keeps its layout.
        case Header::None: text += line; break;
        }
    }
    // Done after the loop because the header may come after the text.
    if (storedProcedure) text = std::string(TrimSpace(text));
}
