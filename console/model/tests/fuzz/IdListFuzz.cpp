// An id list as attributes and server columns hold it: any bytes. The reader takes each
// ";"-separated part that, blanks around it trimmed, is a decimal whole number with an optional
// minus sign and any leading zeros ("-0999" is -999), skips every other part ("+5", "0x10", "1 2",
// a number past 64 bits) and keeps an id once, where it first stands. The SQL list names exactly
// the ids read.
#include "IdList.h"

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

// The ids the text should give, read by the C library rather than by the reader under test.
std::vector<int64_t> ExpectedIds(const std::string& text)
{
    const std::string blanks = " \t\n\v\f\r";
    std::vector<int64_t> ids;
    size_t start = 0;
    while (start <= text.size()) {
        const size_t cut = std::min(text.find(';', start), text.size());
        const std::string part = text.substr(start, cut - start);
        start = cut + 1;
        const size_t first = part.find_first_not_of(blanks);
        if (first == std::string::npos) continue;
        const std::string number = part.substr(first, part.find_last_not_of(blanks) - first + 1);
        const size_t digits = number[0] == '-' ? 1 : 0;
        if (digits == number.size() || number.find_first_not_of("0123456789", digits) != std::string::npos) continue;
        errno = 0;
        const long long id = std::strtoll(number.c_str(), nullptr, 10);
        if (errno == ERANGE) continue;
        bool seen = false;
        for (const int64_t kept : ids) seen = seen || kept == id;
        if (!seen) ids.push_back(id);
    }
    return ids;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    const CTableIdArray ids = ParseIdList(text);
    const std::vector<int64_t> expected = ExpectedIds(text);
    if (static_cast<size_t>(ids.GetCount()) != expected.size()) std::abort();
    for (int64_t i = 0; i < ids.GetCount(); ++i)
        if (ids[i] != expected[static_cast<size_t>(i)]) std::abort();
    if (ids.IsEmpty()) return 0;
    const std::string sql = SqlIdInList("Id", ids);
    const std::string expectedSql = "[Id] IN (" + [&] {
        std::string joined;
        for (size_t i = 0; i < expected.size(); ++i) joined += (i ? "," : "") + std::to_string(expected[i]);
        return joined;
    }() + ")";
    if (sql != expectedSql) std::abort();
    return 0;
}
