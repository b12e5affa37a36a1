#include "VimXml.h"

#include <libxml/parser.h>

#include <cstring>
#include <mutex>

VimXmlDoc ParseVimXml(std::string_view bytes)
{
    static std::once_flag initialised;
    std::call_once(initialised, [] { xmlInitParser(); });
    if (bytes.size() > static_cast<size_t>(INT32_MAX)) return nullptr;
    VimXmlDoc doc(xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), "reply.xml", nullptr,
                                XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOCDATA));
    // A DTD could declare entities; vCenter never sends one.
    if (doc && (doc->intSubset || doc->extSubset)) return nullptr;
    return doc;
}

static bool HasName(const xmlNode* node, std::string_view localName)
{
    return node->type == XML_ELEMENT_NODE && localName == reinterpret_cast<const char*>(node->name);
}

xmlNode* VimXmlChild(const xmlNode* node, std::string_view localName)
{
    if (!node) return nullptr;
    for (xmlNode* child = node->children; child; child = child->next)
        if (HasName(child, localName)) return child;
    return nullptr;
}

std::vector<xmlNode*> VimXmlChildren(const xmlNode* node, std::string_view localName)
{
    std::vector<xmlNode*> found;
    if (!node) return found;
    for (xmlNode* child = node->children; child; child = child->next)
        if (HasName(child, localName)) found.push_back(child);
    return found;
}

xmlNode* VimXmlFirstElement(const xmlNode* node)
{
    if (!node) return nullptr;
    for (xmlNode* child = node->children; child; child = child->next)
        if (child->type == XML_ELEMENT_NODE) return child;
    return nullptr;
}

std::string VimXmlName(const xmlNode* node)
{
    return node ? reinterpret_cast<const char*>(node->name) : "";
}

std::string VimXmlText(const xmlNode* node)
{
    std::string text;
    if (!node) return text;
    for (const xmlNode* child = node->children; child; child = child->next)
        if ((child->type == XML_TEXT_NODE || child->type == XML_CDATA_SECTION_NODE) && child->content)
            text += reinterpret_cast<const char*>(child->content);
    return text;
}

std::string VimXmlChildText(const xmlNode* node, std::string_view localName)
{
    return VimXmlText(VimXmlChild(node, localName));
}

static std::string Attribute(const xmlNode* node, const char* name, bool namespaced)
{
    if (!node) return "";
    for (const xmlAttr* attribute = node->properties; attribute; attribute = attribute->next)
        if ((attribute->ns != nullptr) == namespaced && std::strcmp(reinterpret_cast<const char*>(attribute->name), name) == 0)
            return VimXmlText(reinterpret_cast<const xmlNode*>(attribute));
    return "";
}

std::string VimXmlAttribute(const xmlNode* node, const char* name)
{
    return Attribute(node, name, false);
}

std::string VimXmlType(const xmlNode* node)
{
    const std::string type = Attribute(node, "type", true);
    const size_t colon = type.find(':');
    return colon == std::string::npos ? type : type.substr(colon + 1);
}

std::string VimXmlEscape(std::string_view text)
{
    std::string escaped;
    escaped.reserve(text.size());
    for (const char c : text) {
        switch (c) {
        case '<': escaped += "&lt;"; break;
        case '>': escaped += "&gt;"; break;
        case '&': escaped += "&amp;"; break;
        case '"': escaped += "&quot;"; break;
        case '\'': escaped += "&apos;"; break;
        default: escaped += c;
        }
    }
    return escaped;
}
