#pragma once
// libxml2 documents in an owner, and the few walks the reply decoders need (by local name, ignoring
// namespaces as vCenter's replies use several prefixes for one namespace).
#include <libxml/tree.h>

#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct VimXmlDocFree
{
    void operator()(xmlDoc* doc) const { xmlFreeDoc(doc); }
};
using VimXmlDoc = std::unique_ptr<xmlDoc, VimXmlDocFree>;

// Parses without the network, without entity expansion and without a DTD; null when malformed.
VimXmlDoc ParseVimXml(std::string_view bytes);

xmlNode* VimXmlChild(const xmlNode* node, std::string_view localName);
std::vector<xmlNode*> VimXmlChildren(const xmlNode* node, std::string_view localName);
xmlNode* VimXmlFirstElement(const xmlNode* node);
std::string VimXmlName(const xmlNode* node);
std::string VimXmlText(const xmlNode* node);
std::string VimXmlChildText(const xmlNode* node, std::string_view localName);
// An attribute without a namespace (a managed object reference's "type").
std::string VimXmlAttribute(const xmlNode* node, const char* name);
// The xsi:type without its prefix, empty when there is none.
std::string VimXmlType(const xmlNode* node);

// Text escaped for element content and attribute values.
std::string VimXmlEscape(std::string_view text);
