/*
 * Does point arithmetic on a binary curve and uses it to multiply a packed point by a number. The
 * field has characteristic 2, so adding and subtracting coordinates are the same operation.
 * EcDecodeSessionKey unpacks the point, runs EcMultiply and packs the x of the result; EcMultiply
 * in turn is built from EcAdd, EcSubtract and EcDouble.
 */
#include "EcCurve.h"

#include <bit>
#include <iterator>

namespace {

GfElement CurveB()
{
    GfElement b{};
    b[0] = 161;
    return b;
}

GfElement One()
{
    GfElement one{};
    one[0] = 1;
    return one;
}

}  // namespace

bool EcIsInfinity(const EcPoint& p) { return GfIsZero(p.x) && GfIsZero(p.y); }

EcPoint EcNegate(const EcPoint& p) { return {p.x, GfAdd(p.x, p.y)}; }

EcPoint EcDouble(const EcPoint& p)
{
    // A point with x = 0 is its own negative, so its double is the point at infinity.
    GfElement inverse;
    if (!GfInvert(inverse, p.x)) return {};
    const GfElement lambda = GfAdd(p.x, GfMultiply(p.y, inverse));
    EcPoint r;
    r.x = GfAdd(GfSquare(lambda), lambda);
    r.y = GfAdd(GfSquare(p.x), GfMultiply(GfAdd(lambda, One()), r.x));
    return r;
}

EcPoint EcAdd(const EcPoint& p, const EcPoint& q)
{
    if (EcIsInfinity(p)) return q;
    if (EcIsInfinity(q)) return p;
    // Two points with the same x are equal or each other's negative, and a point plus its negative
    // is infinity. Past this line the x values differ, so the inverse exists.
    if (p.x == q.x) return p.y == q.y ? EcDouble(p) : EcPoint{};
    GfElement inverse;
    GfInvert(inverse, GfAdd(p.x, q.x));
    const GfElement lambda = GfMultiply(GfAdd(p.y, q.y), inverse);
    EcPoint r;
    r.x = GfAdd(GfAdd(GfSquare(lambda), lambda), GfAdd(p.x, q.x));
    r.y = GfAdd(GfAdd(GfMultiply(lambda, GfAdd(p.x, r.x)), r.x), p.y);
    return r;
}

EcPoint EcSubtract(const EcPoint& p, const EcPoint& q) { return EcAdd(p, EcNegate(q)); }

std::optional<EcPoint> EcUnpackPoint(const LargeNumber& packed)
{
    const int yBit = packed.bit(0);
    EcPoint p;
    p.x = GfUnpack(packed.shiftedRightOne());
    const GfElement b = CurveB();
    if (GfIsZero(p.x)) {
        // x = 0 leaves y^2 = b; a y bit of 0 stands for infinity instead.
        if (yBit) p.y = GfSquareRoot(b);
        return p;
    }
    const GfElement xx = GfSquare(p.x);
    if (GfIsZero(GfAdd(GfMultiply(xx, p.x), b))) return p;  // y = 0
    // With T = y / x the equation becomes T^2 + T = beta = x + b / x^2.
    GfElement inverse;
    GfInvert(inverse, xx);
    const GfElement beta = GfAdd(p.x, GfMultiply(b, inverse));
    // T^2 + T = beta has a solution only when the trace of beta is 0.
    if (GfTrace(beta)) return std::nullopt;
    GfElement t = beta;  // half-trace
    // The half-trace sums beta^(4^i) for i from 0 to 127, which solves the equation because the
    // degree 255 is odd.
    for (int i = 0; i < 127; ++i) t = GfAdd(GfSquare(GfSquare(t)), beta);
    // t and t + 1 both solve it, giving the point and its negative; the y bit chooses between
    // them.
    if ((t[0] & 1) != yBit) t[0] ^= 1;
    p.y = GfMultiply(p.x, t);
    return p;
}

EcPoint EcMultiply(const EcPoint& p, const LargeNumber& k)
{
    LargeNumber h;
    h.count = k.count;
    unsigned carry = 0;
    for (int i = 0; i < k.count; ++i) {
        const unsigned v = 3u * k.words[i] + carry;
        h.words[i] = uint16_t(v);
        carry = v >> 16;
    }
    if (carry && h.count < int(std::size(h.words))) h.words[h.count++] = uint16_t(carry);
    const uint16_t top = h.count ? h.words[h.count - 1] : 0;
    const int length = top ? 16 * h.count - std::countl_zero(top) : 0;
    const int z = length - 1;
    // In round i, r holds 2^(i-1) times p. For k = 3, h is 9: bit 1 subtracts p, bit 3 adds 4p,
    // and the result is 3p.
    EcPoint r = p, q;
    for (int i = 1;; ++i) {
        if (h.bit(i) && !k.bit(i))
            q = EcAdd(q, r);
        else if (!h.bit(i) && k.bit(i))
            q = EcSubtract(q, r);
        if (i >= z) break;
        r = EcDouble(r);
    }
    return q;
}

std::optional<LargeNumber> EcDecodeSessionKey(const LargeNumber& k, const LargeNumber& packed)
{
    const std::optional<EcPoint> p = EcUnpackPoint(packed);
    if (!p) return std::nullopt;
    return GfPack(EcMultiply(*p, k).x);
}
