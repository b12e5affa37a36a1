#pragma once
// An HTML document read into a tree of tags, changed and written out again. The written text is
// close to the input but not byte-identical (attribute whitespace, "/>" on empty tags, end tags in
// the case of their start tags, no end tag for an unclosed container unless something now follows
// it).
#include "HTMLTag.h"

#include <string>
#include <string_view>

class CStringArrayEx;

class CHTMLDoc
{
public:
    CHTMLDoc() = default;
    virtual ~CHTMLDoc() = default;
    CHTMLDoc(const CHTMLDoc&) = delete;
    CHTMLDoc& operator=(const CHTMLDoc&) = delete;

    // Reads the file whole and parses it below the root (without clearing it first). False when
    // the file cannot be read or the parse did not reach its end (see ParseHTML).
    bool LoadFile(const std::string& path);
    bool LoadText(std::string_view text);
    // Writes the document, creating or truncating the file; false when it cannot be written whole.
    bool SaveFile(const std::string& path) const;
    virtual void Clear();

    // Every tag's link once, in document order (a tag before its children).
    void GetLinks(CStringArrayEx& links) const;
    CHTMLTag* FindById(std::string_view id) { return m_root.FindById(id); }
    CHTMLTag* FindTag(std::string_view name) { return m_root.FindTag(name, true); }

    CHTMLTag& Root() { return m_root; }
    const CHTMLTag& Root() const { return m_root; }
    std::string GetText() const { return m_root.GetText(); }

private:
    CHTMLTag m_root;
};
