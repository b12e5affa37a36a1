#pragma once
// Stored dotted-quad addresses in the address control: only a whole dotted quad shows, anything
// else (empty, a name, a number out of range) leaves the control blank, and a blank control
// reads back empty.
#include <string>

class CIPAddressCtrl;

void ShowAddress(CIPAddressCtrl& control, const std::string& text);
std::string ReadAddress(const CIPAddressCtrl& control);
