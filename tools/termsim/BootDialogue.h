#pragma once
// A terminal that boots: the opening exchange, then the boot dialogue of either protocol, reacting
// to whatever the server sends (status lines, waits, password prompts, selection lists, notices)
// from a script of answers, until the configuration lines come or the connection ends. Blocking
// sockets, one thread per terminal.
#include "SimScript.h"
#include "TerminalSimulator.h"

#include <functional>
#include <string>
#include <vector>

namespace termsim {

struct BootResult;

struct BootScript
{
    std::string mac;
    std::string model = "VX100";
    bool messageProtocol = true;
    // Sent after raw code 48; message-protocol texts must begin with 'v'.
    std::string protocolText;
    // The opening code of a boot connection.
    int32_t openingCode = 0;
    // Answer (keyed), Reject (2|8, plain), Silent (no answer at all) to the key offer.
    SimKeyMode key = SimKeyMode::Answer;
    // Answered to the selection lists in turn (message: the id's text; raw: the name); the
    // terminal hangs up when none is left.
    std::vector<std::string> selections;
    // Answered to the password prompts in turn; the terminal hangs up when none is left.
    std::vector<std::string> passwords;
    // False: the terminal hangs up at a notice instead of acknowledging it.
    bool acknowledgeNotices = true;
    // The terminal hangs up after this many wait messages (-1: never).
    int hangUpAfterWaits = -1;
    // Called on the terminal's thread after each wait message with the result so far, for tests
    // that change the database while the terminal waits.
    std::function<void(const BootResult&)> onWait;
};

struct BootResult
{
    bool ok = false;      // the configuration lines came
    bool keyed = false;
    bool serverClosed = false;
    std::string error;
    std::vector<std::string> statusLines;
    int waits = 0;
    std::vector<std::vector<std::string>> selectionLists;
    int passwordPrompts = 0;
    int wrongPasswords = 0;
    std::vector<std::vector<std::string>> notices;
    std::vector<std::string> configuration;  // raw protocol: "DONE" included
    double connectToLastLineMs = 0;
    std::string sha256;  // of the configuration lines, each followed by a line feed
};

// The server address, port, fixed key and receive time-out come from the options.
BootResult RunBootDialogue(const SimOptions& options, const BootScript& script);
// All terminals at once, each on its own thread, released together.
std::vector<BootResult> RunBootTerminals(const SimOptions& options, const std::vector<BootScript>& scripts);

}  // namespace termsim
