/*
 * Turns single cell texts of the old file into flags, numbers, object ids and scrambled passwords.
 * Text that is no number gives 0 instead of an error.
 */
#include "ImportValues.h"

#include "Atoi.h"
#include "ScrambledPassword.h"

#include <algorithm>
#include <cctype>

int OldFlag(const std::string& text) { return text == "YES" ? 1 : 0; }

int64_t OldNumber(const std::string& text) { return Atoi64(text); }

double OldDecimal(const std::string& text) { return Atof(text); }

bool HasTilde(const std::string& text) { return text.find('~') != std::string::npos; }

std::string StripTildes(const std::string& text)
{
    std::string stripped = text;
    std::erase(stripped, '~');
    return stripped;
}

// "10" becomes 11; a text without a number reads as 0 and becomes 1.
int64_t NewObjectId(const std::string& termId) { return OldNumber(termId) + 1; }

namespace {

// The whole text is one scrambled form: hex pairs whose length header matches what they hold.
bool IsScrambledForm(const std::string& text)
{
    // Hex digits alone prove nothing, since a plain password like 12345678 has them too.
    if (text.size() < 8 || text.size() % 2 != 0) return false;
    if (!std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isxdigit(c); })) return false;
    CScrambledPassword password;
    password.SetScrambled(text);
    const std::string plain = password.GetPlain();
    // Three bytes of the form are not text: 8 digits are 4 bytes and hold 1 character, 14 digits
    // hold 4.
    return !plain.empty() && plain.size() == text.size() / 2 - 3;
}

}  // namespace

std::string ScrambledOldPassword(const std::string& text)
{
    if (text.empty() || IsScrambledForm(text)) return text;
    CScrambledPassword password;
    password.SetPlain(text);
    return password.GetScrambled();
}
