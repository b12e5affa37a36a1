/*
 * Parses into a local list; on std::invalid_argument clear() drops items read before the throw.
 */
#include "TerminalReadings.h"

#include <stdexcept>

CPropertyList ParseReadings(const std::string& text, char separator)
{
    CPropertyList list;
    list.SetSeparator(separator);
    try {
        list.Parse(text);
    } catch (const std::invalid_argument&) {
        list.clear();
    }
    return list;
}
