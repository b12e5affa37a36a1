#pragma once
// Pass phrases of the encrypted installable files. Each is a setting whose default is the value
// the shipped files are made with; the setting holds the bytes as hex text, since the module one
// is binary.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

// Setting "FirmwarePassPhrase": opens "firmware.vyx" (the text "Q7%pz").
inline constexpr std::array<uint8_t, 5> kDefaultFirmwarePassPhrase = {'Q', '7', '%', 'p', 'z'};
// Setting "ModulePassPhrase": opens module files, for the installer and for the file server.
inline constexpr std::array<uint8_t, 5> kDefaultModulePassPhrase = {0x9b, 0x17, 0xe0, 0xc4, 0xa8};

// The setting's bytes, or the default when it is missing or holds no hex digits.
std::vector<uint8_t> GetFirmwarePassPhrase();
std::vector<uint8_t> GetModulePassPhrase();
