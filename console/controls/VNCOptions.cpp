/*
 * Splits a shadow command line at white space, takes the options in any order and divides the one
 * address left into host and port. Anything it does not accept fails the whole line, so the caller
 * never gets half-filled options.
 */
#include "VNCOptions.h"

#include <charconv>
#include <sstream>

std::optional<CVNCOptions> ParseVNCCommandLine(const std::string& line)
{
    CVNCOptions options;
    std::istringstream words(line);
    std::string address;
    for (std::string word; words >> word;) {
        if (word == "-viewonly") {
            options.viewOnly = true;
        } else if (word == "-normalcursor") {
            options.normalCursor = true;
        } else if (word == "-autoscale") {
            options.autoScale = true;
        } else if (word[0] == '-' || !address.empty()) {
            return std::nullopt;
        } else {
            address = word;
        }
    }
    if (address.empty()) return std::nullopt;
    const size_t colon = address.rfind(':');
    // A bare IPv6 address has colons of its own.
    if (colon == std::string::npos || address.find(':') != colon) {
        options.host = address;
        return options;
    }
    options.host = address.substr(0, colon);
    const std::string number = address.substr(colon + 1);
    long n = -1;
    // The digits must fill the whole rest: "12x" stops before its end, and "host:" leaves nothing
    // to read.
    const auto [end, error] = std::from_chars(number.data(), number.data() + number.size(), n);
    if (options.host.empty() || number.empty() || error != std::errc() || end != number.data() + number.size())
        return std::nullopt;
    if (n < 1 || n > 65535) return std::nullopt;
    // "host:5" gives 5905 and "host:99" gives 5999, while "host:100" is port 100 itself.
    options.port = n < 100 ? int(5900 + n) : int(n);
    return options;
}
