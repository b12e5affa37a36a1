#include "VersionString.h"

#include "Atoi.h"

#include <algorithm>
#include <climits>
#include <string_view>

namespace {

// The first component of rest and rest moved past its separator (to the end when there is none).
std::string_view NextComponent(std::string_view& rest, char separator)
{
    const size_t end = rest.find(separator);
    const std::string_view component = rest.substr(0, end);
    rest = end == std::string_view::npos ? std::string_view() : rest.substr(end + 1);
    return component;
}

}  // namespace

int CVersionString::Compare(const std::string& other) const
{
    std::string_view mine(*this);
    std::string_view theirs(other);
    while (!mine.empty())
    {
        if (theirs.empty()) return 1;
        const int64_t a = Atoi(NextComponent(mine, m_separator));
        const int64_t b = Atoi(NextComponent(theirs, m_separator));
        if (a != b) return static_cast<int>(std::clamp<int64_t>(a - b, INT_MIN, INT_MAX));
    }
    return theirs.empty() ? 0 : -1;
}
