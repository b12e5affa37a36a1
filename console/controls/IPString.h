#pragma once
// An IPv4 address as the user typed it.
#include <string>

class CIPString : public std::string
{
public:
    using std::string::string;
    CIPString(std::string text) : std::string(std::move(text)) {}

    // Four "."-separated parts, each read as the C run time reads a number (leading digits; none
    // is 0) and within 0..255; never "0.0.0.0" or "255.255.255.255".
    bool IsValid() const;
};
