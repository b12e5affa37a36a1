/*
 * Checks CSquare's block encryption and decryption in two ways. One test reads triples from the
 * vector file that Crypto++ installs, and the other compares with Crypto++'s own Square on random
 * keys and blocks. Both compare all 16 bytes of a block, so a single wrong byte fails.
 */
#include "Square.h"

#include <crypto++/square.h>
#include <gtest/gtest.h>

#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

using Block = std::vector<uint8_t>;

Block FromHex(const std::string& hex)
{
    Block bytes;
    // Two digits make one byte: "0aff" gives 0x0a, 0xff. The bound i + 1 drops a lone last digit.
    for (size_t i = 0; i + 1 < hex.size(); i += 2) bytes.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return bytes;
}

TEST(Square, KnownAnswersOfThePublishedVectors)
{
    // Each line: key, plaintext, ciphertext.
    std::ifstream vectors("/usr/share/crypto++/TestData/squareva.dat");
    ASSERT_TRUE(vectors.good());
    std::string key, plain, cipher;
    int count = 0;
    while (vectors >> key >> plain >> cipher) {
        CSquare square(FromHex(key).data());
        Block out(16);
        square.encrypt(FromHex(plain).data(), out.data());
        EXPECT_EQ(out, FromHex(cipher)) << key << " " << plain;
        square.decrypt(FromHex(cipher).data(), out.data());
        EXPECT_EQ(out, FromHex(plain)) << key << " " << cipher;
        ++count;
    }
    // A file that opens but holds no triple would otherwise pass without one comparison.
    EXPECT_GT(count, 0);
}

TEST(Square, AgreesWithCryptoPlusPlusInBothDirections)
{
    // The fixed seed repeats the same keys and blocks on every run, so a failure can be
    // reproduced.
    std::mt19937 rng(5);
    auto random = [&] {
        Block b(16);
        for (auto& x : b) x = uint8_t(rng());
        return b;
    };
    for (int i = 0; i < 200; ++i) {
        const Block key = random(), block = random();
        CSquare square(key.data());
        CryptoPP::Square::Encryption oracleEncrypt(key.data(), key.size());
        CryptoPP::Square::Decryption oracleDecrypt(key.data(), key.size());
        Block mine(16), theirs(16);
        square.encrypt(block.data(), mine.data());
        oracleEncrypt.ProcessBlock(block.data(), theirs.data());
        EXPECT_EQ(mine, theirs);
        // The random block itself is deciphered, not the result above, so an error shared by both
        // directions cannot cancel out.
        square.decrypt(block.data(), mine.data());
        oracleDecrypt.ProcessBlock(block.data(), theirs.data());
        EXPECT_EQ(mine, theirs);
    }
}

}  // namespace
