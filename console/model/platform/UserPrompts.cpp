#include "UserPrompts.h"

namespace {

IUserPrompts* g_prompts = nullptr;
IUserPrompts* g_default = nullptr;

}  // namespace

IUserPrompts& UserPrompts() { return g_prompts ? *g_prompts : *g_default; }

void SetUserPrompts(IUserPrompts* prompts) { g_prompts = prompts; }

void SetDefaultUserPrompts(IUserPrompts& prompts) { g_default = &prompts; }
