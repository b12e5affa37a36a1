#pragma once
// The curve y^2 + x*y = x^3 + b over GF(2^255), b = 161 as constant coefficient. The point at
// infinity is written x = 0, y = 0.
#include "GfField.h"
#include "LargeNumber.h"

#include <cstdint>
#include <optional>

struct EcPoint {
    GfElement x{};
    GfElement y{};
    bool operator==(const EcPoint&) const = default;
};

bool EcIsInfinity(const EcPoint& p);
EcPoint EcNegate(const EcPoint& p);
EcPoint EcAdd(const EcPoint& p, const EcPoint& q);
EcPoint EcDouble(const EcPoint& p);
EcPoint EcSubtract(const EcPoint& p, const EcPoint& q);
// Lowest bit of packed: y bit; the rest: x. Empty when no point of the curve has that x.
std::optional<EcPoint> EcUnpackPoint(const LargeNumber& packed);
// Signed binary method with h = 3k; the bit length of h is taken from its top word alone.
EcPoint EcMultiply(const EcPoint& p, const LargeNumber& k);
// The packed x of k times the point that packed names; empty for a packed value off the curve.
std::optional<LargeNumber> EcDecodeSessionKey(const LargeNumber& k, const LargeNumber& packed);
