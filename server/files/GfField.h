#pragma once
// GF(2^255) as GF(2^15)[t] / (t^17 + t^3 + 1), with GF(2^15) = GF(2)[u] / (u^15 + u + 1).
// An element holds 17 coefficients of 15 bits, the constant one first.
#include "LargeNumber.h"

#include <array>
#include <cstdint>

using GfElement = std::array<uint16_t, 17>;

// GF(2^15) product through the logarithm tables, built once on first use.
uint16_t Gf15Multiply(uint16_t a, uint16_t b);

bool GfIsZero(const GfElement& a);
GfElement GfAdd(const GfElement& a, const GfElement& b);
GfElement GfMultiply(const GfElement& a, const GfElement& b);
GfElement GfSquare(const GfElement& a);
// False for zero, which has no inverse; out is then left unchanged.
bool GfInvert(GfElement& out, const GfElement& a);
GfElement GfSquareRoot(const GfElement& a);
// The absolute trace: in this basis the lowest bit of the constant coefficient.
int GfTrace(const GfElement& a);
LargeNumber GfPack(const GfElement& a);
GfElement GfUnpack(const LargeNumber& n);
