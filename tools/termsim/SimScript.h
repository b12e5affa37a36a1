#pragma once
// What one simulated terminal does, step by step. A script is a list of steps; the text form (one
// step a line, '#' starts a comment) is what the termsim program reads:
//   opening <code> [protocol text]   raw code; then, unless 256, answers 50 with the MAC; then,
//                                    unless 1, answers 48 with the protocol text
//   raw-code <n> | raw-string <text> ("$MAC" is the terminal's MAC)
//   frame <code> <flags> [payload]   enveloped once keyed; payload "hex:0a0b" or text
//   envelope <code> <flags> [payload] an envelope under the fixed key, keyed or not
//   cut-frame <code> <flags> <bytes> [payload]  only the first bytes of the frame
//   bytes hex:<digits> | random <n> | pause <ms> | close
//   expect-raw-code | expect-raw-string | expect-frame | expect-close
//   key answer|reject|short|silent|late [delay ms]   receives code 53 and answers
//   monitor <ms> [options]            serves the server's requests for a while (SimMonitor.h)
//   oldmonitor <ms> [options]         the same for an older-firmware terminal (SimMonitor.h)
#include "SimCodec.h"
#include "SimMonitor.h"

#include <memory>

#include <string>
#include <string_view>
#include <vector>

namespace termsim {

enum class SimStepKind
{
    RawCode,
    RawString,
    Frame,
    Envelope,
    Bytes,
    Random,
    Pause,
    Close,
    ExpectRawCode,
    ExpectRawString,
    ExpectFrame,
    ExpectClose,
    Key,
    Monitor,
    OldMonitor,
};

enum class SimKeyMode
{
    Answer,  // flags 6 with 32 hex digits: the connection is keyed
    Reject,  // flags 2|8: stays plain
    Short,   // flags 6 with 30 hex digits: stays plain
    Silent,  // no answer
    Late,    // answers after the delay
};

struct SimStep
{
    SimStepKind kind = SimStepKind::Pause;
    int64_t value = 0;  // raw code, byte count, milliseconds
    uint16_t code = 0;
    uint16_t flags = 0;
    Bytes data;          // payload or bytes to send
    int cut = -1;        // send only this many bytes of the frame
    std::string text;    // raw string
    SimKeyMode keyMode = SimKeyMode::Answer;
    std::shared_ptr<const SimMonitorProfile> monitor;
    std::shared_ptr<const SimOldMonitorProfile> oldMonitor;

    static SimStep RawCode(int32_t code);
    static SimStep RawString(std::string text);
    static SimStep Frame(uint16_t code, uint16_t flags, Bytes payload = {});
    static SimStep Envelope(uint16_t code, uint16_t flags, Bytes payload = {});
    static SimStep CutFrame(uint16_t code, uint16_t flags, Bytes payload, int bytes);
    static SimStep SendBytes(Bytes bytes);
    static SimStep Random(int count);
    static SimStep Pause(int milliseconds);
    static SimStep Close();
    static SimStep Expect(SimStepKind kind);
    static SimStep Key(SimKeyMode mode, int delayMs = 0);
    static SimStep Monitor(SimMonitorProfile profile);
    static SimStep OldMonitor(SimOldMonitorProfile profile);
};

using SimScript = std::vector<SimStep>;

// The opening exchange of a 2031 connection for the given first code.
void AppendOpening(SimScript& script, int32_t code, const std::string& protocolText);
// Throws std::invalid_argument naming the line that cannot be read.
SimScript ParseSimScript(std::string_view text);
const char* StepName(SimStepKind kind);

}  // namespace termsim
