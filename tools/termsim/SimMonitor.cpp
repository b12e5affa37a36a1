/*
 * Turns monitor script lines into profiles and works out from a profile what the simulated
 * terminal answers to one code of the server. Parsing throws at the first word it can't use; the
 * reply functions afterwards only read the profile. They neither send nor wait: the framed one
 * returns the latency along with the reply, and the raw one keeps its place in the report list in
 * a counter the caller owns.
 */
#include "SimMonitor.h"

#include <charconv>
#include <stdexcept>

namespace termsim {

namespace {

constexpr uint16_t kRequest = 0x1;
constexpr uint16_t kResponse = 0x2;

// Takes whole decimal words from 0 up. from_chars has to stop exactly at the end of the word, so
// "12x", "-5" and an empty word all throw.
int64_t Number(std::string_view word, const std::string& line)
{
    int64_t value = 0;
    const auto [end, error] = std::from_chars(word.data(), word.data() + word.size(), value);
    if (error != std::errc() || end != word.data() + word.size() || word.empty() || value < 0)
        throw std::invalid_argument("bad number in: " + line);
    return value;
}

// "<code>=<rest>"
std::pair<uint16_t, std::string> CodePair(const std::string& word, const std::string& line)
{
    // Splits at the first '=', so the text may hold more of them: "4=a=b" gives code 4 and the
    // text "a=b".
    const size_t equals = word.find('=');
    if (equals == std::string::npos) throw std::invalid_argument("expected <code>=<value> in: " + line);
    const int64_t code = Number(std::string_view(word).substr(0, equals), line);
    // Codes have 16 bits; without this check the cast below would turn 65537 into 1.
    if (code > 0xffff) throw std::invalid_argument("bad code in: " + line);
    return {static_cast<uint16_t>(code), word.substr(equals + 1)};
}

}  // namespace

std::optional<SimMonitorReply> MonitorReplyTo(const SimMonitorProfile& profile, uint16_t code, uint16_t flags)
{
    // The server's keep-alive (code 1, flags 0) is a poll too.
    const bool keepAlive = code == 1 && flags == 0;
    // An answer with flags 2 has no request bit and gets nothing, so a reply can't set off another
    // reply. The keep-alive has no request bit either and needs its own exception.
    if (profile.silent || (!(flags & kRequest) && !keepAlive)) return std::nullopt;
    SimMonitorReply reply;
    reply.code = code;
    reply.flags = kResponse;
    if (const auto answer = profile.answers.find(code); answer != profile.answers.end())
        reply.payload = ToBytes(answer->second);
    // A latency given for the code wins over the default: "latency 50 latency 10=200" makes code
    // 10 wait 200 ms and the other codes 50.
    const auto latency = profile.latencyMs.find(code);
    reply.latencyMs = latency != profile.latencyMs.end() ? latency->second : profile.defaultLatencyMs;
    return reply;
}

SimMonitorProfile ParseMonitorProfile(const std::vector<std::string>& words, const std::string& line)
{
    if (words.empty()) throw std::invalid_argument("missing value in: " + line);
    SimMonitorProfile profile;
    profile.durationMs = static_cast<int>(Number(words[0], line));
    for (size_t i = 1; i < words.size(); ++i)
    {
        // Moves i on to the option's value, so that the loop's own ++i then lands on the next
        // option word. "every" calls it twice, in separate statements, to take the interval before
        // the code.
        const auto value = [&] {
            if (++i >= words.size()) throw std::invalid_argument("missing value in: " + line);
            return words[i];
        };
        if (words[i] == "silent")
            profile.silent = true;
        else if (words[i] == "every")
        {
            profile.unsolicitedEveryMs = static_cast<int>(Number(value(), line));
            const int64_t code = Number(value(), line);
            if (code > 0xffff) throw std::invalid_argument("bad code in: " + line);
            profile.unsolicitedCode = static_cast<uint16_t>(code);
        }
        else if (words[i] == "latency")
        {
            const std::string word = value();
            if (word.find('=') == std::string::npos)
                profile.defaultLatencyMs = static_cast<int>(Number(word, line));
            else
            {
                const auto [code, ms] = CodePair(word, line);
                profile.latencyMs[code] = static_cast<int>(Number(ms, line));
            }
        }
        else if (words[i] == "polls")
            profile.endAfterPolls = static_cast<int>(Number(value(), line));
        else if (words[i] == "until")
        {
            const int64_t code = Number(value(), line);
            if (code > 0xffff) throw std::invalid_argument("bad code in: " + line);
            profile.endOnAnswer = static_cast<uint16_t>(code);
        }
        else if (words[i] == "answer")
        {
            // ParseLine splits the words at white space, so a text with blanks in it has to be
            // given as hex too.
            const auto [code, text] = CodePair(value(), line);
            // Reports with line feeds or binary data (code-10 lists, status items) come as hex.
            Bytes bytes;
            if (text.rfind("hex:", 0) == 0 && !FromHex(std::string_view(text).substr(4), bytes))
                throw std::invalid_argument("bad hex in: " + line);
            profile.answers[code] = text.rfind("hex:", 0) == 0 ? std::string(bytes.begin(), bytes.end()) : text;
        }
        else
            throw std::invalid_argument("unknown monitor option in: " + line);
    }
    return profile;
}

SimOldMonitorProfile ParseOldMonitorProfile(const std::vector<std::string>& words, const std::string& line)
{
    if (words.empty()) throw std::invalid_argument("missing value in: " + line);
    SimOldMonitorProfile profile;
    profile.durationMs = static_cast<int>(Number(words[0], line));
    for (size_t i = 1; i < words.size(); ++i)
    {
        // Each option here takes exactly one value, the word at i + 1, and the ++i after its use
        // steps over it. An unknown word at the end of the line is therefore reported as a missing
        // value.
        if (i + 1 >= words.size()) throw std::invalid_argument("missing value in: " + line);
        if (words[i] == "polls" || words[i] == "commands")
        {
            const int count = static_cast<int>(Number(words[i + 1], line));
            (words[i] == "polls" ? profile.endAfterPolls : profile.endAfterCommands) = count;
            ++i;
            continue;
        }
        auto [code, text] = CodePair(words[i + 1], line);
        // Turns the two characters backslash and n into one line feed, so a four-character text
        // such as a\nb shrinks to three. The search goes on behind the replaced place.
        for (size_t at = text.find("\\n"); at != std::string::npos; at = text.find("\\n", at + 1))
            text.replace(at, 2, "\n");
        if (words[i] == "answer")
            profile.answers[code] = text;
        else if (words[i] == "report")
            profile.reports.emplace_back(code, text);
        else
            throw std::invalid_argument("unknown option in: " + line);
        ++i;
    }
    return profile;
}

Bytes OldMonitorReplyTo(const SimOldMonitorProfile& profile, int32_t code, size_t& reportsSent)
{
    static const std::map<int32_t, std::string> kDefaults = {
        {4, "v02.03.1"}, {5, "127.0.0.1"}, {48, "rom 1"}, {49, "OLD-1"}};
    if (code == 2)
    {
        // reportsSent picks the report and is then moved on, so the caller must start it at 0 and
        // keep it between calls. With two reports, the first two polls get them and the third gets
        // raw 0.
        if (reportsSent >= profile.reports.size()) return EncodeRawCode(0);
        const auto& [report, text] = profile.reports[reportsSent++];
        Bytes reply = EncodeRawCode(report);
        const Bytes string = EncodeRawString(text);
        reply.insert(reply.end(), string.begin(), string.end());
        return reply;
    }
    // A text from the script wins over the built-in one. A code with neither gives no bytes at
    // all, unlike an empty text, which still yields its four length bytes.
    const auto answer = profile.answers.find(code);
    if (answer != profile.answers.end()) return EncodeRawString(answer->second);
    const auto fallback = kDefaults.find(code);
    return fallback != kDefaults.end() ? EncodeRawString(fallback->second) : Bytes();
}

}  // namespace termsim
