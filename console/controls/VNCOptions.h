#pragma once
// The shadow viewer's command line: "-viewonly", "-normalcursor" and "-autoscale", then the
// terminal's address, optionally ":n" (n below 100 is display n, port 5900 + n; else the port).
#include <optional>
#include <string>

struct CVNCOptions
{
    bool viewOnly = false;
    bool normalCursor = false;
    bool autoScale = false;
    std::string host;
    int port = 5900;
};

// None for a line the viewer cannot use: no address, more than one, an unknown option (an
// address starting with "-" is one), or a number after the colon outside 1-65535.
std::optional<CVNCOptions> ParseVNCCommandLine(const std::string& line);
