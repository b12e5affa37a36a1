#pragma once
// A transport call as a script line, the form recordings are written in and scripted transports
// read:  SqlQuery("select 1", 0, 0) -> 0x00000000 results="\x01..." retcode=0
// Texts are quoted with C escapes (every byte outside printable ASCII as \xHH), lists bracketed.
#include "platform/HResult.h"

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

struct CTransportCall
{
    std::string method;
    // Formatted only when someone reads the call.
    std::function<std::string()> arguments;
    std::string Text() const { return method + "(" + (arguments ? arguments() : "") + ")"; }
};

// An out parameter by name, bound to the caller's variable.
class COutValue
{
public:
    using Target = std::variant<std::string*, int32_t*, uint32_t*, uint8_t*, std::vector<std::string>*>;
    COutValue(const char* name, Target target) : m_name(name), m_target(target) {}
    const char* Name() const { return m_name; }
    std::string Format() const;
    // False, with the variable unchanged, when the text does not read as its type.
    bool Parse(std::string_view text) const;

private:
    const char* m_name;
    Target m_target;
};

std::string QuoteText(std::string_view bytes);
std::string FormatList(const std::vector<std::string>& items);
std::string FormatHResult(HRESULT hr);

// One reply of a script: "0x80070005 name=value ...".
struct CScriptReply
{
    HRESULT hr = 0;
    std::map<std::string, std::string> outs;
};
std::optional<CScriptReply> ParseReply(std::string_view text);
// A whole line: the call text and the reply; none for a line that is not one.
std::optional<std::pair<std::string, CScriptReply>> ParseScriptLine(std::string_view line);

// The calls besides the server's methods, as scripts name them. A password is never written.
CTransportCall OpenCall(const std::string& server);
CTransportCall LogonCall(const std::string& user);
CTransportCall EventsCall();
CTransportCall UnadviseCall(int32_t cookie);
CTransportCall CloseCall();
