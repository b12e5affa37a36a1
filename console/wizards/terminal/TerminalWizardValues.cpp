/*
 * Interprets attribute texts for the wizard pages: a hexadecimal flag, and the display clients of
 * several screens as one list.
 */
#include "TerminalWizardValues.h"

#include "Atoi.h"
#include "TableIdArray.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>

namespace {

constexpr int kMaxScreens = 5;

}  // namespace

bool IsHexNonZero(const std::string& text)
{
    errno = 0;
    char* end = nullptr;
    const unsigned long long value = std::strtoull(text.c_str(), &end, 16);
    // Text that does not start with a hexadecimal number gives false, as does "0x0"; "1F" gives
    // true, and so does a number too large for 64 bits.
    return end != text.c_str() && (value != 0 || errno == ERANGE);
}

std::string JoinScreenDisplayClients(const std::string& monitors, const std::function<std::string(int screen)>& screenList)
{
    // A count of "7" is cut to 5 and a negative one raised to 0, which leaves the list empty.
    const int screens = std::clamp(Atoi(monitors), 0, kMaxScreens);
    CTableIdArray ids;
    for (int screen = 1; screen <= screens; ++screen) ids.AddFromString(screenList(screen));
    return ids.ToString();
}
