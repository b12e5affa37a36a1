#pragma once
// What fuzz targets assert. A failed check aborts, so libFuzzer keeps the input as a finding and
// the replay under `make test` fails on it.
#include <cstddef>
#include <cstdint>
#include <string_view>

[[noreturn]] void FuzzFailed(const char* condition, const char* file, int line);

#define FUZZ_CHECK(condition) ((condition) ? void(0) : FuzzFailed(#condition, __FILE__, __LINE__))

// The most bytes held at once by allocations made while it lives, over what was held when it
// began. Counted through the sanitizer allocator's hooks; 0 in a build without ASan.
class CAllocationPeak
{
public:
    CAllocationPeak();
    size_t Peak() const;

private:
    int64_t m_start;
};

// Room for the fixed costs of a read (scratch objects, the first steps of growable arrays).
constexpr size_t FuzzFixedBytes = 64 * 1024;

// Checks a reader's stated bound of memory per input byte.
#define FUZZ_CHECK_MEMORY(peak, inputBytes, bytesPerInputByte) \
    FUZZ_CHECK((peak).Peak() <= (inputBytes) * (bytesPerInputByte) + FuzzFixedBytes)
