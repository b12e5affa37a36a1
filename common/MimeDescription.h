#pragma once
// File-type descriptions from the shared MIME database (/usr/share/mime): the type whose glob is
// "*.<extension>", then the English comment of that type's definition.
#include <istream>
#include <string>
#include <string_view>

constexpr const char* kSharedMimeFolder = "/usr/share/mime";

// The type of the first line of a "globs2" listing (weight:type:pattern[:flags], heaviest first)
// whose pattern is "*." and the extension, in any case unless the line's flags hold "cs"; empty
// when none matches or the type is no plain "media/subtype".
std::string FindMimeType(std::istream& globs2, const std::string& extension);

// The text of the first <comment> without a language of a type definition, its entities decoded;
// empty without one.
std::string ReadMimeComment(std::string_view definition);

// The description of the extension in the database under `folder`; empty when it has none.
std::string MimeDescription(const std::string& extension, const std::string& folder = kSharedMimeFolder);
