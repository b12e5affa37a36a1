/*
 * Looks up a file extension's description in two steps: FindMimeType scans the globs2 listing for
 * the type, then ReadMimeComment takes the comment from that type's XML file. The type becomes
 * part of a path, so it must pass IsPlainType first. Each step returns an empty string when it
 * finds nothing, and so does the whole look-up; a file that cannot be opened simply reads as
 * empty.
 */
#include "MimeDescription.h"

#include "StringEx.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>
#include <vector>

namespace {

bool IsTypeCharacter(char c)
{
    return std::isalnum(static_cast<unsigned char>(c)) || c == '.' || c == '+' || c == '-' || c == '_';
}

// "media/subtype": it names a file below the database folder, so nothing else may pass.
bool IsPlainType(const std::string& type)
{
    // Both halves must be non-empty and not start with a dot, and a second slash is refused:
    // "text/plain" passes, "text/" and "a/b/c" do not.
    const size_t slash = type.find('/');
    if (slash == std::string::npos || slash == 0 || slash + 1 == type.size()) return false;
    if (type.find("..") != std::string::npos || type[0] == '.' || type[slash + 1] == '.') return false;
    return std::all_of(type.begin(), type.end(), [](char c) { return c == '/' || IsTypeCharacter(c); }) &&
           type.find('/', slash + 1) == std::string::npos;
}

std::string DecodeEntities(std::string_view text)
{
    static const std::pair<std::string_view, char> kEntities[] = {
        {"&amp;", '&'}, {"&lt;", '<'}, {"&gt;", '>'}, {"&quot;", '"'}, {"&apos;", '\''}};
    std::string out;
    // Goes through the text once and never rereads its output, so "&amp;lt;" becomes "&lt;" and
    // not "<". An unknown entity is copied unchanged.
    for (size_t at = 0; at < text.size();) {
        bool decoded = false;
        for (const auto& [entity, c] : kEntities)
            if (text.substr(at, entity.size()) == entity) {
                out += c;
                at += entity.size();
                decoded = true;
                break;
            }
        if (!decoded) out += text[at++];
    }
    return out;
}

}  // namespace

std::string FindMimeType(std::istream& globs2, const std::string& extension)
{
    if (extension.empty()) return {};
    const std::string lower = LowerCase(extension);
    for (std::string line; std::getline(globs2, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::vector<std::string> fields;
        std::istringstream parts(line);
        for (std::string field; std::getline(parts, field, ':');) fields.push_back(field);
        // Needs at least one character after "*."; a line such as "50:text/plain:*.txt" splits
        // into three fields and leaves the pattern "txt".
        if (fields.size() < 3 || fields[2].size() < 3 || fields[2].compare(0, 2, "*.") != 0) continue;
        const std::string pattern = fields[2].substr(2);
        const bool caseSensitive = fields.size() > 3 && fields[3].find("cs") != std::string::npos;
        if (caseSensitive ? pattern != extension : LowerCase(pattern) != lower) continue;
        // The first matching line decides: if its type is refused, later matches are not tried.
        return IsPlainType(fields[1]) ? fields[1] : std::string();
    }
    return {};
}

std::string ReadMimeComment(std::string_view definition)
{
    constexpr std::string_view kOpen = "<comment>";
    // The exact tag passes over translated comments, whose opening tag carries a language
    // attribute.
    const size_t start = definition.find(kOpen);
    if (start == std::string_view::npos) return {};
    const size_t end = definition.find("</comment>", start + kOpen.size());
    if (end == std::string_view::npos) return {};
    return DecodeEntities(definition.substr(start + kOpen.size(), end - start - kOpen.size()));
}

std::string MimeDescription(const std::string& extension, const std::string& folder)
{
    std::ifstream globs(folder + "/globs2");
    const std::string type = FindMimeType(globs, extension);
    if (type.empty()) return {};
    std::ifstream definition(folder + "/" + type + ".xml");
    std::ostringstream text;
    text << definition.rdbuf();
    return ReadMimeComment(text.str());
}
