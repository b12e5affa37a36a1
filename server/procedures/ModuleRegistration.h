#pragma once
// Whether this start's module registration has run. `Modules` is a runtime table, empty until the
// module files are registered; until then no configured module may be judged uninstalled. The
// server core points the check at its installable files; unset, the answer is no.
#include <functional>

void SetModuleRegistrationCheck(std::function<bool()> check);
bool ModulesRegisteredThisStart();
