/*
 * Converts between stored address text and the four number fields of an address control.
 */
#include "AddressField.h"

#include "IPAddressCtrl.h"
#include "StoredValues.h"

#include <cstdio>

void ShowAddress(CIPAddressCtrl& control, const std::string& text)
{
    if (const auto fields = ParseDottedQuad(text))
        control.SetAddress((*fields)[0], (*fields)[1], (*fields)[2], (*fields)[3]);
    else
        control.ClearAddress();
}

std::string ReadAddress(const CIPAddressCtrl& control)
{
    if (control.IsBlank()) return {};
    uint8_t fields[4] = {};
    control.GetAddress(fields[0], fields[1], fields[2], fields[3]);
    char text[16];
    std::snprintf(text, sizeof text, "%d.%d.%d.%d", fields[0], fields[1], fields[2], fields[3]);
    return text;
}
