/*
 * Builds the nodes of the tree and sets the flags that decide how CHTMLTag::Write prints them.
 * CreateTag picks the kind of node from the name: comment, table or plain tag. The other two
 * functions serve code that adds content of its own, namely text and elements with both tags.
 */
#include "HTMLTagFactory.h"

#include "HTMLComment.h"
#include "HTMLTable.h"
#include "HTMLText.h"
#include "StringEx.h"

#include <algorithm>
#include <initializer_list>

namespace {

bool NameIn(std::string_view name, std::initializer_list<std::string_view> names)
{
    return std::any_of(names.begin(), names.end(), [&](std::string_view n) { return EqualNoCase(name, n); });
}

void TakeLink(CHTMLTag& tag, std::string_view attribute)
{
    // Without the attribute hasLink stays false; with an empty one it is true and link is empty.
    if (tag.attributes.FindProperty(attribute) < 0) return;
    tag.hasLink = true;
    tag.link = tag.GetAttribute(attribute);
}

std::unique_ptr<CHTMLTag> CreateComment(std::string_view name, std::string_view attributeText)
{
    auto comment = std::make_unique<CHTMLComment>();
    // "<!--#include ..." reads as the name "!--#include": the rest of the name is the first word.
    std::string text(TrimSpace(name.substr(3)));
    // No blank is put in between, so one has to come with attributeText.
    text += attributeText;
    comment->attributes.ParseAttributes(text);
    if (comment->attributes.FindProperty("#include") >= 0) {
        comment->hasLink = true;
        comment->link = comment->GetAttribute("file");
        // "virtual" counts only when "file" is absent or empty.
        if (comment->link.empty()) comment->link = comment->GetAttribute("virtual");
    }
    return comment;
}

}  // namespace

std::unique_ptr<CHTMLTag> CHTMLTagFactory::CreateTag(std::string_view name, std::string_view attributeText,
                                                     bool start, bool end)
{
    // Must come first: a comment's name can carry its first word, so it would match none of the
    // names below.
    if (name.size() >= 3 && name.substr(0, 3) == "!--") return CreateComment(name, attributeText);

    std::unique_ptr<CHTMLTag> tag;
    // "<b>" comes as start alone, "</b>" as end alone and "<b/>" as both.
    const bool endTag = !start;
    const bool closedStart = start && end;
    if (EqualNoCase(name, "table")) {
        tag = std::make_unique<CHTMLTable>();
        tag->start = !(endTag || closedStart);
        tag->end = endTag || closedStart;
    } else {
        tag = std::make_unique<CHTMLTag>();
        if (NameIn(name, {"!DOCTYPE", "meta"})) {
            tag->container = false;
        } else if (NameIn(name, {"br", "hr", "area", "param", "comment", "input", "base", "isindex", "keygen",
                                 "nextid", "spacer", "wbr", "img", "sound", "bgsound"})) {
            tag->container = false;
            // Makes Write close the tag with "/>", even if the input had a plain ">".
            tag->empty = true;
        } else {
            tag->end = endTag;
            tag->empty = closedStart;
        }
        tag->start = start;
    }
    // An end tag that closes nothing stands alone; it holds no content.
    if (endTag) tag->container = false;
    tag->name = name;
    tag->attributes.ParseAttributes(attributeText);
    // Needs the parsed attributes, so it follows ParseAttributes.
    if (NameIn(name, {"img", "sound", "bgsound", "script", "embed"})) TakeLink(*tag, "src");
    return tag;
}

std::unique_ptr<CHTMLTag> CHTMLTagFactory::CreateText(std::string text)
{
    // The text is not escaped here; callers that pass data do it first.
    return std::make_unique<CHTMLText>(std::move(text));
}

std::unique_ptr<CHTMLTag> CHTMLTagFactory::CreateClosedTag(std::string_view name, std::string_view attributeText)
{
    auto tag = CreateTag(name, attributeText, true, false);
    // Set afterwards, because passing end as true together with start would mean "<td/>" instead
    // of "<td></td>".
    tag->end = true;
    return tag;
}
