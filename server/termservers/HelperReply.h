#pragma once
// Readers of the helper's answers. Texts of terminal servers arrive as hex of their UTF-16LE
// bytes; numbers saturate into their field (not a number is 0); a count beyond the entries
// present stops at the last one. An answer of the wrong shape reads false.
#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "WmiPort.h"
#include "WtsPort.h"

// The JSON object of an answer; false for anything else.
bool ParseHelperReply(const std::string& payload, nlohmann::json& reply);
uint32_t ReplyUInt32(const nlohmann::json& value);
int32_t ReplyInt32(const nlohmann::json& value);
// Hex digits to bytes; false on an odd length or another character.
bool DecodeHexBytes(const std::string& hex, std::vector<uint8_t>& bytes);
std::string ReplyText(const nlohmann::json& value);
bool DecodeHelperSessions(const nlohmann::json& reply, std::vector<WtsSessionEntry>& sessions);
bool DecodeHelperProcesses(const nlohmann::json& reply, std::vector<WtsProcessEntry>& processes);
// Server names travel as plain texts.
bool DecodeHelperServers(const nlohmann::json& reply, std::vector<std::string>& servers);
// A number of 32 bits (signed or not) is a 32-bit integer, as WMI gives it; a wider one becomes its
// decimal text, as WMI gives 64-bit integers, so that it is read in full.
WmiValue DecodeWmiValue(const nlohmann::json& value);
