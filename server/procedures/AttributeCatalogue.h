#pragma once
// The default attributes with which new objects of each kind start, in the order they are
// appended. Fixed in the server: nothing stored and no setting changes them.
#include <span>

struct AttributeDefault {
    const char* attribute;
    const char* value;
    // "string" or "integer"; only terminal attributes carry a value type.
    const char* type = "";
};

std::span<const AttributeDefault> TerminalCatalogue();
// The multi-monitor rows that follow the terminal rows.
std::span<const AttributeDefault> ExtendedTerminalCatalogue();
std::span<const AttributeDefault> UserCatalogue();
std::span<const AttributeDefault> CameraCatalogue();
// The overlay rows up to `NamePosition`; `InitialCamera` and the rows after it depend on the cameras.
std::span<const AttributeDefault> OverlayCatalogue();
std::span<const AttributeDefault> OverlayCatalogueTail();
std::span<const AttributeDefault> VMServerCatalogue();
std::span<const AttributeDefault> VMHostCatalogue();
