#pragma once
// The tolerant HTML reader behind CHTMLDoc: text between tags is kept, tags are matched by name
// alone, a "<" without ">" is dropped and an unclosed container takes the rest of the input.
#include <cstddef>
#include <string_view>

class CHTMLTag;

// Containers may nest this deep; deeper input fails the parse.
constexpr int kMaxHTMLDepth = 500;

// Parses the text into the root's children. True when the text was read to its end, false when
// an empty end tag "</>" closed the root early or the nesting went past kMaxHTMLDepth.
bool ParseHTML(CHTMLTag& root, std::string_view text);
