/*
 * Encrypts and decrypts single 16-byte blocks with lookup tables built at compile time. The field
 * arithmetic yields the S-box and the diffusion polynomial, MakeDirection merges them into one set
 * of tables per direction, and Crypt runs the same rounds for both. The directions differ in their
 * tables and key order, so the constructor prepares two key schedules, which encrypt and decrypt
 * then just read.
 */
#include "Square.h"

#include <array>
#include <cstring>

namespace {

constexpr int kRounds = 8;

// GF(2^8) modulo x^8 + x^7 + x^6 + x^5 + x^4 + x^2 + 1.
constexpr uint8_t Mul(uint8_t a, uint8_t b)
{
    // Shift-and-add multiplication: x runs through a, 2a, 4a and so on, and is xored in for the
    // set bits of b. Mul(0x80, 2) shifts x to 0x100, which reduces to 0x100 ^ 0x1F5 = 0xF5.
    unsigned r = 0, x = a;
    for (; b; b >>= 1) {
        if (b & 1) r ^= x;
        x <<= 1;
        if (x & 0x100) x ^= 0x1F5;
    }
    return uint8_t(r);
}

constexpr uint8_t Inverse(uint8_t a)
{
    // Zero has no inverse. Mapping it to itself keeps the S-box defined there, so SBox(0) is
    // kAffineConstant.
    if (a == 0) return 0;
    // a^254 = a^-1
    uint8_t r = 1;
    for (int i = 0; i < 254; ++i) r = Mul(r, a);
    return r;
}

using Poly = std::array<uint8_t, 4>;

// Product in GF(2^8)[x] / (x^4 + 1): the diffusion step works on each row this way.
constexpr Poly Convolve(const Poly& a, const Poly& b)
{
    Poly r{};
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) r[(i + j) % 4] ^= Mul(a[i], b[j]);
    return r;
}

constexpr Poly kTheta = {2, 1, 1, 3};
// The diffusion has order 4, so its inverse is its cube.
constexpr Poly kInverseTheta = Convolve(kTheta, Convolve(kTheta, kTheta));
static_assert(Convolve(kTheta, kInverseTheta) == Poly{1, 0, 0, 0});

// Row i of the S-box's affine step: output bit i is the parity of (row & inverse).
constexpr uint8_t kAffineRows[8] = {0x01, 0x03, 0x05, 0x0F, 0x1F, 0x3D, 0x7B, 0xD6};
constexpr uint8_t kAffineConstant = 0xB1;

constexpr uint8_t SBox(uint8_t x)
{
    const uint8_t y = Inverse(x);
    uint8_t r = kAffineConstant;
    for (int i = 0; i < 8; ++i) {
        uint8_t bits = uint8_t(kAffineRows[i] & y), parity = 0;
        for (; bits; bits &= uint8_t(bits - 1)) parity ^= 1;
        r ^= uint8_t(parity << i);
    }
    return r;
}

struct Direction {
    uint8_t sbox[256];
    uint32_t table[4][256];  // S-box, transposition and diffusion of one input row's byte
};

constexpr Direction MakeDirection(bool inverse)
{
    Direction d{};
    for (int x = 0; x < 256; ++x) d.sbox[x] = SBox(uint8_t(x));
    if (inverse) {
        uint8_t forward[256]{};
        for (int x = 0; x < 256; ++x) forward[x] = d.sbox[x];
        // Inverts the permutation: the forward box sends 0 to 0xB1, so the inverse box holds 0 at
        // index 0xB1. The copy is needed because sbox is overwritten here.
        for (int x = 0; x < 256; ++x) d.sbox[forward[x]] = uint8_t(x);
    }
    const Poly& c = inverse ? kInverseTheta : kTheta;
    for (int k = 0; k < 4; ++k)
        for (int x = 0; x < 256; ++x) {
            uint32_t word = 0;
            // Input byte k reaches output byte j multiplied by coefficient j - k modulo 4, so
            // xoring the four tables' words adds up the whole row product.
            for (int j = 0; j < 4; ++j) word |= uint32_t(Mul(c[(j - k + 4) % 4], d.sbox[x])) << (8 * j);
            d.table[k][x] = word;
        }
    return d;
}

constexpr Direction kEncrypt = MakeDirection(false);
constexpr Direction kDecrypt = MakeDirection(true);

uint32_t Theta(uint32_t row)
{
    uint32_t out = 0;
    for (int j = 0; j < 4; ++j) {
        uint8_t b = 0;
        for (int k = 0; k < 4; ++k) b ^= Mul(kTheta[(j - k + 4) % 4], uint8_t(row >> (8 * k)));
        out |= uint32_t(b) << (8 * j);
    }
    return out;
}

uint32_t Load(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }

uint8_t Byte(uint32_t w, int i) { return uint8_t(w >> (8 * i)); }

void Crypt(const Direction& d, const uint32_t keys[9][4], const uint8_t in[16], uint8_t out[16])
{
    uint32_t s[4], t[4];
    for (int i = 0; i < 4; ++i) s[i] = Load(in + 4 * i) ^ keys[0][i];
    for (int r = 1; r < kRounds; ++r) {
        // Taking byte i of the four rows transposes the state while the tables substitute and
        // diffuse.
        for (int i = 0; i < 4; ++i)
            t[i] = d.table[0][Byte(s[0], i)] ^ d.table[1][Byte(s[1], i)] ^ d.table[2][Byte(s[2], i)] ^
                   d.table[3][Byte(s[3], i)] ^ keys[r][i];
        for (int i = 0; i < 4; ++i) s[i] = t[i];
    }
    // The last round has no diffusion, hence the plain S-box. By now in has been read completely,
    // so out may be the same buffer.
    for (int i = 0; i < 4; ++i)
        for (int j = 0; j < 4; ++j) out[4 * i + j] = uint8_t(d.sbox[Byte(s[j], i)] ^ Byte(keys[kRounds][i], j));
}

}  // namespace

CSquare::CSquare(const uint8_t key[16])
{
    uint32_t k[kRounds + 1][4];
    for (int i = 0; i < 4; ++i) k[0][i] = Load(key + 4 * i);
    for (int t = 1; t <= kRounds; ++t) {
        const uint32_t last = k[t - 1][3];
        // Rotates the previous last row by one byte, its byte 0 moving to the top, and adds a
        // round bit that runs from 1 to 0x80.
        k[t][0] = k[t - 1][0] ^ (last >> 8 | last << 24) ^ (1u << (t - 1));
        for (int i = 1; i < 4; ++i) k[t][i] = k[t - 1][i] ^ k[t][i - 1];
    }
    for (int i = 0; i < 4; ++i) {
        // Crypt adds a round key after the tables have applied diffusion, so encryption needs the
        // keys in diffused form. Decryption's tables undo that diffusion, which leaves its middle
        // keys plain; its order is reversed, with k[8] first and the diffused k[0] last.
        for (int t = 0; t < kRounds; ++t) m_encryptKeys[t][i] = Theta(k[t][i]);
        m_encryptKeys[kRounds][i] = k[kRounds][i];
        m_decryptKeys[0][i] = k[kRounds][i];
        for (int r = 1; r < kRounds; ++r) m_decryptKeys[r][i] = k[kRounds - r][i];
        m_decryptKeys[kRounds][i] = Theta(k[0][i]);
    }
    explicit_bzero(k, sizeof k);
}

CSquare::~CSquare()
{
    explicit_bzero(m_encryptKeys, sizeof m_encryptKeys);
    explicit_bzero(m_decryptKeys, sizeof m_decryptKeys);
}

void CSquare::encrypt(const uint8_t in[16], uint8_t out[16]) const { Crypt(kEncrypt, m_encryptKeys, in, out); }

void CSquare::decrypt(const uint8_t in[16], uint8_t out[16]) const { Crypt(kDecrypt, m_decryptKeys, in, out); }
