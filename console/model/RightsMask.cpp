/*
 * Turns right names into one 64-bit mask by testing which names of a fixed table occur in the
 * given list and joining the bits of those found.
 */
#include "RightsMask.h"

#include <string_view>

namespace {

struct Right
{
    std::string_view name;
    int64_t bits;
};

// Some entries are unions of others: Create is 0x400 | 0x10000 | 0x20000 | 0x40000 = 0x70400, so a
// changed single bit must change in its group too.
constexpr Right kRights[] = {
    {"Read", 0x1},
    {"Write", 0x2},
    {"Create", 0x70400},
    {"Create Terminals", 0x400},
    {"Create Users", 0x10000},
    {"Create Terminal Servers", 0x40000},
    {"Create Application Groups", 0x20000},
    {"Edit", 0x380200},
    {"Edit Terminals", 0x200},
    {"Edit Users", 0x80000},
    {"Edit Terminal Servers", 0x200000},
    {"Edit Application Groups", 0x100000},
    {"Shadow", 0x4},
    {"Interactive Shadow", 0x8},
    {"Brevane Administration", 0x10},
    {"Reboot Terminals", 0x20},
    {"Restart Terminals", 0x100},
    {"Calibrate Touchscreens", 0x800},
    {"Terminal Server Admin", 0x7040},
    {"Kill Processes", 0x1000},
    {"Connect To Terminal Servers", 0x2000},
    {"Reboot Terminal Servers", 0x4000},
    {"Install Files", 0x80},
    {"Reset Sessions", 0x40},
    {"Logoff Sentrel Users", 0x8000},
    {"Schedule Events", 0x400000},
    {"Allow Printing", 0x1000000},
};

}  // namespace

int64_t RightsMask(const CStringArrayEx& names)
{
    int64_t mask = 0;
    // Going through the table means that unknown names add nothing, and OR lets Create and Create
    // Users overlap.
    for (const Right& right : kRights)
        if (names.Find(right.name) >= 0) mask |= right.bits;
    return mask;
}
