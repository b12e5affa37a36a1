#pragma once
// The sample terminal-capability file, made by the generator from its readable source.
#include "testing/BuildPath.h"

#include <cstdlib>
#include <string>

inline bool WriteSampleTermcap(const std::string& path)
{
    const std::string command = std::string("'") + MAKE_TERMCAP + "' '" + SAMPLE_TERMCAP_TEXT + "' '" + path + "'";
    return std::system(command.c_str()) == 0;
}
