/*
 * Checks elliptic-curve arithmetic over a binary field by the laws it must obey. Field operations
 * come first, then the unpacking of points, the group law, scalar multiplication and the decoding
 * of session keys, which builds on the rest. The fixture supplies random elements, numbers and
 * points, and a simple double-and-add multiplication that serves as the reference for EcMultiply.
 */
#include "EcCurve.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

namespace {

// Tests the curve equation y^2 + xy = x^3 + b, where b is the constant element 161. Addition in
// this field is its own inverse, so the signs do not matter.
bool OnCurve(const EcPoint& p)
{
    GfElement b{};
    b[0] = 161;
    const GfElement left = GfAdd(GfSquare(p.y), GfMultiply(p.x, p.y));
    const GfElement right = GfAdd(GfMultiply(GfSquare(p.x), p.x), b);
    return left == right;
}

class EcTest : public ::testing::Test {
protected:
    GfElement RandomElement()
    {
        GfElement a;
        // Coefficients are 15 bits wide, so the top bit of each word stays clear.
        for (auto& c : a) c = uint16_t(rng() & 0x7FFF);
        return a;
    }
    LargeNumber RandomNumber(int words)
    {
        LargeNumber n;
        n.count = words;
        for (int i = 0; i < words; ++i) n.words[i] = uint16_t(rng());
        // A zero top word makes EcMultiply behave differently, which has a test of its own, so
        // random numbers avoid it.
        if (n.words[words - 1] == 0) n.words[words - 1] = 1;
        return n;
    }
    // The packed form of x with a y bit: 2x + y.
    static LargeNumber Packed(const GfElement& x, int yBit)
    {
        const LargeNumber n = GfPack(x);
        LargeNumber packed;
        packed.count = 16;
        // Shifts left by one bit across the words: bit 15 of a word moves into the word above, and
        // word 0 takes the y bit. A low word of 0x8001 with y bit 1 becomes 0x0003 and carries 1
        // into word 1.
        for (int i = 15; i >= 0; --i)
            packed.words[i] = uint16_t(n.words[i] << 1 | (i ? n.words[i - 1] >> 15 : yBit));
        packed.normalise();
        return packed;
    }
    EcPoint RandomPoint()
    {
        // Draws again until x belongs to a point, since EcUnpackPoint returns nothing for the
        // others.
        for (;;)
            if (auto p = EcUnpackPoint(Packed(RandomElement(), int(rng() & 1)))) return *p;
    }
    // Plain double-and-add from the top bit.
    static EcPoint DoubleAndAdd(const EcPoint& p, const LargeNumber& k)
    {
        // Starts at infinity, the neutral element. For k = 5 the bits 1, 0, 1 lead to P, 2P and 4P
        // + P.
        EcPoint q;
        for (int i = k.bitLength() - 1; i >= 0; --i) {
            q = EcDouble(q);
            if (k.bit(i)) q = EcAdd(q, p);
        }
        return q;
    }
    // The seed is fixed and the fixture is built anew for each test, so a test sees the same
    // numbers whichever others run.
    std::mt19937 rng{17};
};

TEST_F(EcTest, FieldArithmeticObeysItsLaws)
{
    uint16_t power = 1;
    for (int i = 0; i < 15; ++i) power = Gf15Multiply(power, 2);
    EXPECT_EQ(power, 3);  // u^15 = u + 1
    for (int i = 0; i < 20; ++i) {
        const GfElement a = RandomElement(), b = RandomElement(), c = RandomElement();
        EXPECT_EQ(GfMultiply(a, b), GfMultiply(b, a));
        EXPECT_EQ(GfMultiply(GfMultiply(a, b), c), GfMultiply(a, GfMultiply(b, c)));
        EXPECT_EQ(GfMultiply(a, GfAdd(b, c)), GfAdd(GfMultiply(a, b), GfMultiply(a, c)));
        EXPECT_EQ(GfSquare(a), GfMultiply(a, a));
        GfElement inverse;
        ASSERT_TRUE(GfInvert(inverse, a));
        GfElement one{};
        one[0] = 1;
        EXPECT_EQ(GfMultiply(a, inverse), one);
        EXPECT_EQ(GfSquare(GfSquareRoot(a)), a);
        EXPECT_EQ(GfUnpack(GfPack(a)), a);
    }
    // A random start value makes a stray write visible: inverting zero must return false and leave
    // the output as it was.
    GfElement untouched = RandomElement();
    const GfElement before = untouched;
    EXPECT_FALSE(GfInvert(untouched, GfElement{}));
    EXPECT_EQ(untouched, before);
}

TEST_F(EcTest, UnpackingGivesPointsOnTheCurve)
{
    const auto infinity = EcUnpackPoint(LargeNumber{});
    ASSERT_TRUE(infinity);
    EXPECT_TRUE(EcIsInfinity(*infinity));
    // Packed 1 means x = 0 with y bit 1. The curve equation then reads y^2 = b, which has a single
    // root, so the point is its own negative and doubles to infinity.
    LargeNumber one;
    one.count = 1;
    one.words[0] = 1;
    const auto root = EcUnpackPoint(one);
    ASSERT_TRUE(root);
    EXPECT_TRUE(GfIsZero(root->x));
    EXPECT_TRUE(OnCurve(*root));
    EXPECT_TRUE(EcIsInfinity(EcDouble(*root)));

    int offCurve = 0;
    for (int i = 0; i < 40; ++i) {
        const GfElement x = RandomElement();
        // Both y bits go with the same x, so either both points exist or neither does, and the two
        // are negatives of each other.
        const auto p = EcUnpackPoint(Packed(x, 0)), q = EcUnpackPoint(Packed(x, 1));
        ASSERT_EQ(bool(p), bool(q));
        if (!p) {
            ++offCurve;
            continue;
        }
        EXPECT_TRUE(OnCurve(*p));
        EXPECT_EQ(*q, EcNegate(*p));
        EXPECT_EQ(p->x, x);
    }
    EXPECT_GT(offCurve, 0);  // about half of all x have no point
}

TEST_F(EcTest, GroupLawKeepsPointsOnTheCurve)
{
    const EcPoint p = RandomPoint(), q = RandomPoint(), r = RandomPoint();
    EXPECT_TRUE(OnCurve(EcAdd(p, q)));
    EXPECT_TRUE(OnCurve(EcDouble(p)));
    EXPECT_EQ(EcAdd(EcAdd(p, q), r), EcAdd(p, EcAdd(q, r)));
    EXPECT_EQ(EcAdd(p, EcNegate(p)), EcPoint{});
    EXPECT_EQ(EcSubtract(EcAdd(p, q), q), p);
}

TEST_F(EcTest, SignedBinaryMultiplyAgreesWithDoubleAndAdd)
{
    const EcPoint p = RandomPoint();
    LargeNumber one;
    one.count = 1;
    one.words[0] = 1;
    EXPECT_EQ(EcMultiply(p, one), p);
    EXPECT_TRUE(EcIsInfinity(EcMultiply(EcPoint{}, RandomNumber(15))));
    for (int words : {1, 2, 8, 15, 15, 15}) {
        const LargeNumber k = RandomNumber(words);
        const EcPoint q = EcMultiply(p, k);
        EXPECT_EQ(q, DoubleAndAdd(p, k)) << words;
        EXPECT_TRUE(OnCurve(q));
        // Negating the point negates the product, which leaves x alone. A key taken from x
        // therefore does not depend on the packed y bit.
        EXPECT_EQ(EcMultiply(EcNegate(p), k).x, q.x);
    }
}

TEST_F(EcTest, MultiplicationsCommute)
{
    const EcPoint p = RandomPoint();
    const LargeNumber a = RandomNumber(15), b = RandomNumber(15);
    EXPECT_EQ(EcMultiply(EcMultiply(p, b), a), EcMultiply(EcMultiply(p, a), b));
}

TEST_F(EcTest, KeyWithZeroTopWordOnlyTakesItsSecondBit)
{
    // With a zero top word (and no carry into it) the bit length counts as 0, so only bit 1 of
    // h = 3k and of k decide: P, -P or the point at infinity. Files are made that way, so it stays.
    const EcPoint p = RandomPoint();
    struct Case { uint16_t low; EcPoint expected; } cases[] = {
        {1, p},                // h = 3: bit 1 of h only
        {2, EcPoint{}},        // h = 6: bit 1 of both
        {3, EcNegate(p)},      // h = 9: bit 1 of k only
        {4, EcPoint{}},        // h = 12: bit 1 of neither
    };
    for (const auto& c : cases) {
        LargeNumber k;
        k.count = 15;
        k.words[0] = c.low;
        // With count 15 the top word is word 14, which stays zero. The bits set here in the middle
        // show that they have no influence on the result.
        k.words[7] = 0x1234;
        EXPECT_EQ(EcMultiply(p, k), c.expected) << c.low;
    }
}

TEST_F(EcTest, SessionKeyIsThePackedXOfTheProduct)
{
    const LargeNumber k = RandomNumber(15);
    // A packed zero unpacks to infinity, and decoding it succeeds with the number zero instead of
    // returning nothing.
    EXPECT_EQ(EcDecodeSessionKey(k, LargeNumber{}), LargeNumber{});
    int found = 0;
    for (int i = 0; i < 8; ++i) {
        const LargeNumber packed = Packed(RandomElement(), int(rng() & 1));
        const auto key = EcDecodeSessionKey(k, packed);
        const auto p = EcUnpackPoint(packed);
        // Decoding must fail exactly when the packed value has no point on the curve.
        ASSERT_EQ(bool(key), bool(p));
        if (!p) continue;
        ++found;
        EXPECT_EQ(*key, GfPack(EcMultiply(*p, k).x));
    }
    // Guards against a run in which none of the eight values had a point and no key was compared.
    EXPECT_GT(found, 0);
}

}  // namespace
