#include "VimReply.h"

static void Malformed(const std::string& what)
{
    throw CVimError(VIM_MALFORMED_REPLY, "Malformed vCenter reply: " + what);
}

static std::string FaultType(const xmlNode* fault)
{
    const xmlNode* detail = VimXmlFirstElement(VimXmlChild(fault, "detail"));
    if (!detail) return "";
    std::string type = VimXmlType(detail);
    if (type.empty()) type = VimXmlName(detail);
    if (type.size() > 5 && type.ends_with("Fault")) type.resize(type.size() - 5);
    return type;
}

VimReply DecodeVimReply(std::string_view body, std::string_view method)
{
    VimReply reply;
    reply.doc = ParseVimXml(body);
    if (!reply.doc) Malformed("not well-formed XML, or with a DTD");
    const xmlNode* envelope = xmlDocGetRootElement(reply.doc.get());
    if (!envelope || VimXmlName(envelope) != "Envelope") Malformed("no SOAP envelope");
    const xmlNode* soapBody = VimXmlChild(envelope, "Body");
    if (!soapBody) Malformed("no SOAP body");
    if (const xmlNode* fault = VimXmlChild(soapBody, "Fault")) {
        const std::string type = FaultType(fault);
        std::string text = VimXmlChildText(fault, "faultstring");
        if (text.empty()) text = type.empty() ? "vCenter reported a fault" : type;
        throw CVimFault(type, text);
    }
    reply.response = VimXmlChild(soapBody, std::string(method) + "Response");
    if (!reply.response) Malformed("no " + std::string(method) + "Response");
    return reply;
}

VimMoRef DecodeMoRef(const xmlNode* node)
{
    VimMoRef ref{VimXmlAttribute(node, "type"), VimXmlText(node)};
    if (ref.type.empty() || ref.value.empty()) Malformed("incomplete object reference in " + VimXmlName(node));
    return ref;
}

VimMoRef DecodeReturnedMoRef(const xmlNode* response)
{
    const xmlNode* value = VimXmlChild(response, "returnval");
    if (!value) Malformed("no returnval in " + VimXmlName(response));
    return DecodeMoRef(value);
}

std::vector<VimMoRef> DecodeReturnedMoRefs(const xmlNode* response)
{
    std::vector<VimMoRef> refs;
    for (const xmlNode* value : VimXmlChildren(response, "returnval")) refs.push_back(DecodeMoRef(value));
    return refs;
}

VimServiceContent DecodeServiceContent(const xmlNode* response)
{
    const xmlNode* content = VimXmlChild(response, "returnval");
    const auto ref = [content](const char* name) {
        const xmlNode* node = VimXmlChild(content, name);
        if (!node) Malformed(std::string("no ") + name + " in the service content");
        return DecodeMoRef(node);
    };
    return {ref("rootFolder"), ref("propertyCollector"), ref("sessionManager"), ref("scheduledTaskManager"),
            ref("taskManager")};
}

const xmlNode* VimObjectContent::Find(std::string_view name) const
{
    for (const auto& [propertyName, value] : properties)
        if (propertyName == name) return value;
    return nullptr;
}

std::vector<VimObjectContent> DecodeRetrieveResult(const xmlNode* response, std::string& token)
{
    std::vector<VimObjectContent> objects;
    token.clear();
    const xmlNode* result = VimXmlChild(response, "returnval");
    if (!result) return objects;
    token = VimXmlChildText(result, "token");
    for (const xmlNode* object : VimXmlChildren(result, "objects")) {
        const xmlNode* obj = VimXmlChild(object, "obj");
        if (!obj) Malformed("object content without obj");
        VimObjectContent content{DecodeMoRef(obj), {}};
        for (const xmlNode* property : VimXmlChildren(object, "propSet")) {
            const xmlNode* name = VimXmlChild(property, "name");
            if (!name) Malformed("property without a name");
            content.properties.emplace_back(VimXmlText(name), VimXmlChild(property, "val"));
        }
        objects.push_back(std::move(content));
    }
    return objects;
}

std::string VimValueText(const xmlNode* value)
{
    if (!value) return "";
    if (VimXmlType(value).starts_with("ArrayOf")) {
        std::string joined;
        for (const xmlNode* item = value->children; item; item = item->next) {
            if (item->type != XML_ELEMENT_NODE) continue;
            if (!joined.empty()) joined += ',';
            joined += VimXmlText(item);
        }
        return joined;
    }
    return VimXmlText(value);
}
