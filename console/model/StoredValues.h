#pragma once
// Readings of what stored rows, capability files and typed edits hold, as the pages show them:
// none of them trusts its text.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The edit's text as an integer, or 0 when it is no number.
int EditInteger(const std::string& text);
// The edit's text as a real, or 0 when it is no number.
double EditReal(const std::string& text);

// A whole dotted quad, or none.
std::optional<std::array<uint8_t, 4>> ParseDottedQuad(const std::string& text);

// The encryption levels of the Citrix ICA page, in the list's order.
inline constexpr const char* kEncryptionLevels[] = {"Basic", "RC5 (128 bit - Login Only)", "RC5 (40 bit)",
                                                    "RC5 (56 bit)", "RC5 (128 bit)"};
// The first level that begins with the text (ignoring case), else 0 ("Basic").
int FindEncryptionLevel(const std::string& text);

// A camera URL split after the first "/" at index 7 or later (at index 8 when there is none).
std::pair<std::string, std::string> SplitCameraUrl(const std::string& url);
// A LIST option's items: its V4 split at ",".
std::vector<std::string> SplitListItems(const std::string& text);
// The LIST item shown for a value: the first item, searched from the second on and wrapping
// round, that begins with the value (ignoring case); -1 when none does.
int FindListItem(const std::vector<std::string>& items, const std::string& value);
// The YESNO item shown: 0 "YES" for the yes value, 1 "NO" for the no value, the default's item
// otherwise, and -1 when the default is neither.
int FindYesNoItem(const std::string& value, const std::string& yes, const std::string& no,
                  const std::string& fallback);
// The Value a YESNO choice stores: "YES" the yes value, "NO" the no value, else the default.
std::string YesNoValue(const std::string& shown, const std::string& yes, const std::string& no,
                       const std::string& fallback);
