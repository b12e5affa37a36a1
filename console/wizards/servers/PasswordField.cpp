/*
 * Scrambles newly typed text only; an empty field leaves the remembered form as it was.
 */
#include "PasswordField.h"

#include "ScrambledPassword.h"

std::string PasswordToStore(const std::string& typed, std::string& remembered)
{
    if (typed == remembered || typed.empty()) return typed;
    CScrambledPassword scrambler;
    scrambler.SetPlain(typed);
    remembered = scrambler.GetScrambled();
    return remembered;
}
