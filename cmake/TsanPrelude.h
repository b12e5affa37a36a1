// Forced into every C++ file of the ThreadSanitizer build. The sanitizer of this compiler does not
// see pthread_mutex_clocklock or pthread_rwlock_clock*lock, so timed locks through them would look
// unheld; without these macros the library takes the timedlock calls, which it does see.
#include <bits/c++config.h>
#undef _GLIBCXX_USE_PTHREAD_MUTEX_CLOCKLOCK
#undef _GLIBCXX_USE_PTHREAD_RWLOCK_CLOCKLOCK
