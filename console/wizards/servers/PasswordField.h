#pragma once
// The password a page stores from its field: the remembered scrambled form when the field still
// shows it, empty for an empty field, else the typed text scrambled, which is remembered in turn.
#include <string>

std::string PasswordToStore(const std::string& typed, std::string& remembered);
