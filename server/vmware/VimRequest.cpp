/*
 * Builds SOAP 1.1 request bodies as plain strings, from the inside out: elements first, then
 * VimEnvelope wraps them in the method element. Element texts and reference types and values are
 * escaped, but element and method names go in as given, so they must be valid XML names.
 */
#include "VimRequest.h"

std::string VimElement(std::string_view name, std::string_view text)
{
    std::string element = "<";
    element.append(name).append(">").append(VimXmlEscape(text)).append("</").append(name).append(">");
    return element;
}

std::string VimBoolElement(std::string_view name, bool value)
{
    return VimElement(name, value ? "true" : "false");
}

std::string VimRefElement(std::string_view name, const VimMoRef& ref)
{
    std::string element = "<";
    element.append(name).append(" type=\"").append(VimXmlEscape(ref.type)).append("\">");
    element.append(VimXmlEscape(ref.value)).append("</").append(name).append(">");
    return element;
}

// The arguments are finished XML from the helpers above and go in unescaped; escaping them here
// would turn their tags into text. The target comes first, as _this.
std::string VimEnvelope(std::string_view method, const VimMoRef& target, std::string_view arguments)
{
    std::string body =
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
        "<soapenv:Envelope xmlns:soapenv=\"http://schemas.xmlsoap.org/soap/envelope/\""
        " xmlns:xsd=\"http://www.w3.org/2001/XMLSchema\" xmlns:xsi=\"http://www.w3.org/2001/XMLSchema-instance\">"
        "<soapenv:Body><";
    body.append(method).append(" xmlns=\"urn:vim25\">").append(VimRefElement("_this", target));
    body.append(arguments).append("</").append(method).append("></soapenv:Body></soapenv:Envelope>");
    return body;
}
