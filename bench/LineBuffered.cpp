// Linked into every benchmark program: its output reaches a pipe line by line, so a program that
// ends abnormally still leaves what it printed before.
#include <cstdio>

namespace {
[[maybe_unused]] const int kLineBuffered = std::setvbuf(stdout, nullptr, _IOLBF, BUFSIZ);
}
