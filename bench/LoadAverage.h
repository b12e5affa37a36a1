#pragma once
// The machine's load averages over 1, 5 and 15 minutes, printed beside a benchmark's figures: they
// compare only under like load.
#include <fstream>
#include <string>

inline std::string LoadAverage()
{
    std::ifstream load("/proc/loadavg");
    std::string one, five, fifteen;
    load >> one >> five >> fifteen;
    return one + " " + five + " " + fifteen;
}
