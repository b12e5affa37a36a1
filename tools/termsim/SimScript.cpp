/*
 * Turns the text of a script into the list of steps a simulated terminal is to take.
 * ParseSimScript drops comments and blank lines and hands each remaining line to ParseLine, which
 * chooses by the first word and builds the step with the SimStep factories. Nothing is sent here;
 * the steps only carry their values. A bad line throws std::invalid_argument with its text, so the
 * caller gets either the full script or none.
 */
#include "SimScript.h"

#include <charconv>
#include <sstream>
#include <stdexcept>

namespace termsim {

namespace {

constexpr int32_t kSyncCode = 256;
constexpr int32_t kMonitorCode = 1;

// Unlike the numbers of the monitor options, these may be negative or hex: "-1" gives -1 and
// "0x34" gives 52. A bare "0x" leaves no digits and throws, as does a value too large for 64 bits.
int64_t Number(const std::string& word, const std::string& line)
{
    const bool hex = word.rfind("0x", 0) == 0;
    const char* first = word.data() + (hex ? 2 : 0);
    const char* last = word.data() + word.size();
    int64_t value = 0;
    const auto [end, error] = std::from_chars(first, last, value, hex ? 16 : 10);
    if (error != std::errc() || end != last || first == last) throw std::invalid_argument("bad number in: " + line);
    return value;
}

// Text after "hex:" is decoded, other text is taken as its characters: "hex:4142" and "AB" give
// the same two bytes.
Bytes Payload(const std::string& rest, const std::string& line)
{
    if (rest.rfind("hex:", 0) != 0) return ToBytes(rest);
    Bytes bytes;
    if (!FromHex(rest.substr(4), bytes)) throw std::invalid_argument("bad hex in: " + line);
    return bytes;
}

// Skips the blanks before the text but keeps those inside and after it, so blanks at the end of a
// line become part of the payload. With nothing left on the line the result is empty.
std::string Rest(std::istringstream& in)
{
    std::string rest;
    std::getline(in >> std::ws, rest);
    return rest;
}

SimKeyMode KeyMode(const std::string& word, const std::string& line)
{
    if (word == "answer") return SimKeyMode::Answer;
    if (word == "reject") return SimKeyMode::Reject;
    if (word == "short") return SimKeyMode::Short;
    if (word == "silent") return SimKeyMode::Silent;
    if (word == "late") return SimKeyMode::Late;
    throw std::invalid_argument("unknown key mode in: " + line);
}

// Reads the line from one stream, so the order of the reads has to follow the order of the words.
// Rest takes everything that is left and must come last.
void ParseLine(SimScript& script, const std::string& line)
{
    std::istringstream in(line);
    std::string verb;
    in >> verb;
    const auto next = [&] {
        std::string word;
        if (!(in >> word)) throw std::invalid_argument("missing value in: " + line);
        return word;
    };
    if (verb == "opening")
    {
        // Read in a statement of its own: the order in which call arguments are evaluated is not
        // fixed, and Rest could otherwise take the number as text.
        const auto code = static_cast<int32_t>(Number(next(), line));
        AppendOpening(script, code, Rest(in));
    }
    else if (verb == "raw-code")
        script.push_back(SimStep::RawCode(static_cast<int32_t>(Number(next(), line))));
    else if (verb == "raw-string")
        script.push_back(SimStep::RawString(Rest(in)));
    else if (verb == "frame" || verb == "envelope")
    {
        const auto code = static_cast<uint16_t>(Number(next(), line));
        const auto flags = static_cast<uint16_t>(Number(next(), line));
        Bytes payload = Payload(Rest(in), line);
        script.push_back(verb == "frame" ? SimStep::Frame(code, flags, std::move(payload)) : SimStep::Envelope(code, flags, std::move(payload)));
    }
    else if (verb == "cut-frame")
    {
        const auto code = static_cast<uint16_t>(Number(next(), line));
        const auto flags = static_cast<uint16_t>(Number(next(), line));
        // The byte count stands before the payload in the line, although CutFrame takes it as the
        // last argument.
        const auto bytes = static_cast<int>(Number(next(), line));
        script.push_back(SimStep::CutFrame(code, flags, Payload(Rest(in), line), bytes));
    }
    else if (verb == "bytes")
        script.push_back(SimStep::SendBytes(Payload(Rest(in), line)));
    else if (verb == "random")
        script.push_back(SimStep::Random(static_cast<int>(Number(next(), line))));
    else if (verb == "pause")
        script.push_back(SimStep::Pause(static_cast<int>(Number(next(), line))));
    else if (verb == "close")
        script.push_back(SimStep::Close());
    else if (verb == "expect-raw-code")
        script.push_back(SimStep::Expect(SimStepKind::ExpectRawCode));
    else if (verb == "expect-raw-string")
        script.push_back(SimStep::Expect(SimStepKind::ExpectRawString));
    else if (verb == "expect-frame")
        script.push_back(SimStep::Expect(SimStepKind::ExpectFrame));
    else if (verb == "expect-close")
        script.push_back(SimStep::Expect(SimStepKind::ExpectClose));
    else if (verb == "key")
    {
        const SimKeyMode mode = KeyMode(next(), line);
        // The delay is optional: "key late 500" gives 500 ms, while "key answer" leaves the word
        // empty and gives 0.
        std::string delay;
        in >> delay;
        script.push_back(SimStep::Key(mode, delay.empty() ? 0 : static_cast<int>(Number(delay, line))));
    }
    else if (verb == "monitor")
    {
        std::vector<std::string> words;
        // Runs until the words are used up. An empty list is passed on as well, because
        // ParseMonitorProfile is the one that throws for it.
        for (std::string word; in >> word;) words.push_back(word);
        script.push_back(SimStep::Monitor(ParseMonitorProfile(words, line)));
    }
    else if (verb == "oldmonitor")
    {
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        script.push_back(SimStep::OldMonitor(ParseOldMonitorProfile(words, line)));
    }
    else
        throw std::invalid_argument("unknown step: " + line);
}

}  // namespace

SimStep SimStep::RawCode(int32_t code)
{
    SimStep step;
    step.kind = SimStepKind::RawCode;
    // One field serves several kinds: the code here, the count for Random, milliseconds for Pause
    // and the delay for Key. It can only be read together with kind.
    step.value = code;
    return step;
}

SimStep SimStep::RawString(std::string text)
{
    SimStep step;
    step.kind = SimStepKind::RawString;
    step.text = std::move(text);
    return step;
}

SimStep SimStep::Frame(uint16_t code, uint16_t flags, Bytes payload)
{
    SimStep step;
    step.kind = SimStepKind::Frame;
    step.code = code;
    step.flags = flags;
    step.data = std::move(payload);
    return step;
}

SimStep SimStep::Envelope(uint16_t code, uint16_t flags, Bytes payload)
{
    // Filled like a plain frame and then relabelled, so a field added to Frame reaches envelopes
    // too.
    SimStep step = Frame(code, flags, std::move(payload));
    step.kind = SimStepKind::Envelope;
    return step;
}

SimStep SimStep::CutFrame(uint16_t code, uint16_t flags, Bytes payload, int bytes)
{
    // The kind stays Frame and only cut marks the difference, so whatever handles frames by kind
    // has to look at cut as well. StepName gives "frame" for such a step.
    SimStep step = Frame(code, flags, std::move(payload));
    step.cut = bytes;
    return step;
}

SimStep SimStep::SendBytes(Bytes bytes)
{
    SimStep step;
    step.kind = SimStepKind::Bytes;
    step.data = std::move(bytes);
    return step;
}

SimStep SimStep::Random(int count)
{
    SimStep step;
    step.kind = SimStepKind::Random;
    step.value = count;
    return step;
}

SimStep SimStep::Pause(int milliseconds)
{
    SimStep step;
    step.kind = SimStepKind::Pause;
    step.value = milliseconds;
    return step;
}

SimStep SimStep::Close()
{
    SimStep step;
    step.kind = SimStepKind::Close;
    return step;
}

// Sets nothing but the kind, so it suits only steps that need no value, as the four expect verbs
// do.
SimStep SimStep::Expect(SimStepKind kind)
{
    SimStep step;
    step.kind = kind;
    return step;
}

SimStep SimStep::Key(SimKeyMode mode, int delayMs)
{
    SimStep step;
    step.kind = SimStepKind::Key;
    step.keyMode = mode;
    step.value = delayMs;
    return step;
}

SimStep SimStep::OldMonitor(SimOldMonitorProfile profile)
{
    SimStep step;
    step.kind = SimStepKind::OldMonitor;
    // Copies of the step share this one profile, and const keeps it the same for all of them.
    // Progress has to be kept elsewhere, as with the reportsSent counter of OldMonitorReplyTo.
    step.oldMonitor = std::make_shared<const SimOldMonitorProfile>(std::move(profile));
    return step;
}

SimStep SimStep::Monitor(SimMonitorProfile profile)
{
    SimStep step;
    step.kind = SimStepKind::Monitor;
    step.monitor = std::make_shared<const SimMonitorProfile>(std::move(profile));
    return step;
}

// Adds the steps of an opening, whose length depends on the code. Code 256 stands alone, code 1
// adds a wait for the server's code and the "$MAC" text, and other codes add a second wait and the
// protocol text. So "opening 256" gives one step, "opening 1" three and "opening 48 v1" five; the
// first two leave the protocol text unused.
void AppendOpening(SimScript& script, int32_t code, const std::string& protocolText)
{
    script.push_back(SimStep::RawCode(code));
    if (code == kSyncCode) return;
    script.push_back(SimStep::Expect(SimStepKind::ExpectRawCode));
    // Stored as it stands; nothing here puts an address in its place.
    script.push_back(SimStep::RawString("$MAC"));
    if (code == kMonitorCode) return;
    script.push_back(SimStep::Expect(SimStepKind::ExpectRawCode));
    script.push_back(SimStep::RawString(protocolText));
}

SimScript ParseSimScript(std::string_view text)
{
    SimScript script;
    // The braces are needed: with round brackets this line would declare a function named in.
    std::istringstream in{std::string(text)};
    for (std::string line; std::getline(in, line);)
    {
        const auto hash = line.find('#');
        // The mark counts anywhere in the line, even inside a text, so a frame payload holding '#'
        // has to be written as hex, with 23 for that character.
        if (hash != std::string::npos) line.erase(hash);
        // The carriage return is in the set so that a blank line from a file with CR LF endings is
        // skipped too, instead of reaching ParseLine without a verb and throwing.
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        ParseLine(script, line);
    }
    return script;
}

// The names are the same words ParseLine takes as verbs; "opening" and "cut-frame" have none here,
// since they become steps of other kinds. StepJson looks for two of these texts, "expect-raw-code"
// and "expect-raw-string", so a change has to be made in both places.
const char* StepName(SimStepKind kind)
{
    switch (kind)
    {
    case SimStepKind::RawCode: return "raw-code";
    case SimStepKind::RawString: return "raw-string";
    case SimStepKind::Frame: return "frame";
    case SimStepKind::Envelope: return "envelope";
    case SimStepKind::Bytes: return "bytes";
    case SimStepKind::Random: return "random";
    case SimStepKind::Pause: return "pause";
    case SimStepKind::Close: return "close";
    case SimStepKind::ExpectRawCode: return "expect-raw-code";
    case SimStepKind::ExpectRawString: return "expect-raw-string";
    case SimStepKind::ExpectFrame: return "expect-frame";
    case SimStepKind::ExpectClose: return "expect-close";
    case SimStepKind::Key: return "key";
    case SimStepKind::Monitor: return "monitor";
    case SimStepKind::OldMonitor: return "oldmonitor";
    }
    // Reached only by a value outside the cases above. Without a default label, a compiler that
    // warns about unhandled enum values can point to a new kind that has no name yet.
    return "?";
}

}  // namespace termsim
