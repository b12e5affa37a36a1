// The sanitizer build's console applies the project's leak suppressions however it is started,
// so what a system library keeps to the end does not hide a leak of ours.
#include "LsanSuppressions.h"

extern "C" const char* __lsan_default_suppressions() { return kLsanSuppressions; }
