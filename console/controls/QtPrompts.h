#pragma once
// The program's own prompts: Qt's message boxes and file, folder, print and colour dialogs.
#include "UserPrompts.h"

IUserPrompts& QtPrompts();
