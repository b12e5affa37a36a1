#include "IPString.h"

#include "Atoi.h"

bool CIPString::IsValid() const
{
    if (empty() || *this == "0.0.0.0" || *this == "255.255.255.255") return false;
    size_t start = 0;
    for (int part = 0; part < 4; ++part) {
        size_t end = size();
        if (part < 3) {
            end = find('.', start);
            if (end == npos) return false;
        }
        // Atoi saturates: a part of many digits reads as a large number, never wraps.
        const int64_t value = Atoi64(std::string_view(*this).substr(start, end - start));
        if (value < 0 || value > 255) return false;
        start = end + 1;
    }
    return true;
}
