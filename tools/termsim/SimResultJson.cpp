/*
 * Writes one terminal's result as a single line of JSON, with the steps in the order they are
 * held. Error fields appear only when there is a text for them, and frame or raw values only for
 * the steps they belong to, so a reader of the output must treat them as optional.
 */
#include "TerminalSimulator.h"

#include <cstdio>

namespace termsim {

namespace {

std::string Quoted(const std::string& text)
{
    std::string out = "\"";
    for (const unsigned char c : text)
    {
        if (c == '"' || c == '\\')
        {
            out += '\\';
            out += static_cast<char>(c);
        }
        else if (c < 0x20 || c >= 0x7f)
        {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
            out += escaped;
        }
        else
            out += static_cast<char>(c);
    }
    return out + "\"";
}

std::string Number(double value)
{
    char text[32];
    std::snprintf(text, sizeof text, "%.3f", value);
    return text;
}

std::string StepJson(const SimStepResult& step)
{
    std::string out = "{\"step\":" + Quoted(step.name) + ",\"start_ms\":" + Number(step.startMs) + ",\"end_ms\":" + Number(step.endMs) +
                      ",\"bytes\":" + std::to_string(step.received.size()) + ",\"sha256\":\"" + Sha256Hex(step.received) + "\"";
    if (step.framed)
    {
        out += ",\"code\":" + std::to_string(step.code) + ",\"flags\":" + std::to_string(step.flags) +
               ",\"payload_bytes\":" + std::to_string(step.payload.size()) + ",\"enveloped\":" + (step.enveloped ? "true" : "false");
    }
    // Chosen by the step's name, so these texts must stay equal to the names the steps carry, or
    // the field just drops out.
    if (step.name == "expect-raw-code") out += ",\"raw_code\":" + std::to_string(step.rawCode);
    if (step.name == "expect-raw-string") out += ",\"raw_string\":" + Quoted(step.rawString);
    if (!step.error.empty()) out += ",\"error\":" + Quoted(step.error);
    return out + "}";
}

}  // namespace

std::string FormatResultJson(const SimTerminalResult& result)
{
    std::string out = "{\"terminal\":" + std::to_string(result.index) + ",\"mac\":" + Quoted(result.mac) + ",\"source\":" + Quoted(result.source) +
                      ",\"ok\":" + (result.ok ? "true" : "false") + ",\"keyed\":" + (result.keyed ? "true" : "false");
    if (!result.error.empty()) out += ",\"error\":" + Quoted(result.error);
    out += ",\"steps\":[";
    // The first step gets no comma before it, and an empty list leaves "[]".
    for (size_t i = 0; i < result.steps.size(); ++i) out += (i ? "," : "") + StepJson(result.steps[i]);
    return out + "]}";
}

}  // namespace termsim
