/*
 * Decrypts a file made of a 32-byte header and a body in pieces of 4096 bytes. PegwitDecryptFile
 * derives a private key from the pass phrase, uses it to recover the session key from the header,
 * and gives the low 128 bits of that to CSquare. DecryptStream then works through the body,
 * starting each piece from its own chaining block, which is an encrypted counter. The header must
 * therefore be read first, and the pieces strictly in order.
 */
#include "PegwitDecrypt.h"

#include "EcCurve.h"
#include "Sha1.h"
#include "Square.h"

#include <cstring>
#include <new>

namespace {

constexpr size_t kHeaderSize = 32;
constexpr size_t kPieceSize = 4096;
constexpr size_t kBlock = 16;

// The private key of the pass phrase: 15 16-bit words, each from a SHA-1 over a counter and the
// pass phrase's digest.
LargeNumber PrivateKey(std::span<const uint8_t> passPhrase)
{
    Sha1Digest digest = Sha1Of(passPhrase.data(), passPhrase.size());
    uint32_t seed[6] = {0, digest[0], digest[1], digest[2], digest[3], digest[4]};
    uint8_t seedBytes[24];
    LargeNumber key;
    // The count stays 15 even when the top words turn out to be zero, so the key is not
    // normalised.
    key.count = 15;
    for (int j = 0; j < 15; ++j) {
        ++seed[0];
        // The seed words are laid out least significant byte first by shifting, so the key does
        // not depend on the machine's byte order. The counter in seed[0] runs from 1 to 15.
        for (int i = 0; i < 24; ++i) seedBytes[i] = uint8_t(seed[i / 4] >> (8 * (i % 4)));
        const Sha1Digest word = Sha1Of(seedBytes, sizeof seedBytes);
        key.words[j] = uint16_t(word[0]);
    }
    // explicit_bzero is used because a compiler may drop a plain memset of memory that is not read
    // again.
    explicit_bzero(&digest, sizeof digest);
    explicit_bzero(seed, sizeof seed);
    explicit_bzero(seedBytes, sizeof seedBytes);
    return key;
}

// A 16-byte block that is wiped when it goes out of scope.
struct SecretBlock {
    uint8_t bytes[kBlock] = {};
    ~SecretBlock() { explicit_bzero(bytes, sizeof bytes); }
};

void Xor(uint8_t* out, const uint8_t* a, const uint8_t* b)
{
    for (size_t i = 0; i < kBlock; ++i) out[i] = a[i] ^ b[i];
}

// CBC with ciphertext stealing (the full block before the short one), in place; length >= 16.
void DecryptPiece(const CSquare& square, uint8_t* piece, size_t length, uint8_t chain[kBlock])
{
    uint8_t cipher[kBlock];
    SecretBlock scratch;
    uint8_t* x = scratch.bytes;
    // The last full block is held back for the stealing step. A length of 40 gives 1 plain block
    // and 8 short bytes; 32 gives 1 and 0; 16 gives 0 and 0.
    const size_t plainBlocks = length >= 2 * kBlock ? (length - kBlock) / kBlock : 0;
    for (size_t b = 0; b < plainBlocks; ++b) {
        uint8_t* block = piece + b * kBlock;
        // The ciphertext is saved because the block is overwritten in place, yet it is needed as
        // the chain for the next block.
        std::memcpy(cipher, block, kBlock);
        square.decrypt(cipher, x);
        Xor(block, x, chain);
        std::memcpy(chain, cipher, kBlock);
    }
    uint8_t* rest = piece + plainBlocks * kBlock;
    const size_t shortLength = length - plainBlocks * kBlock - kBlock;
    square.decrypt(rest, x);
    // Decrypting the full block yields the short plaintext masked with the short ciphertext,
    // followed by the stolen tail. Swapping the short ciphertext into x completes the block, whose
    // second decryption gives the full plaintext block. Without short bytes, the first decryption
    // is already the result.
    for (size_t i = 0; i < shortLength; ++i) {
        const uint8_t stolen = rest[kBlock + i];
        rest[kBlock + i] = x[i] ^ stolen;
        x[i] = stolen;
    }
    if (shortLength) square.decrypt(x, x);
    Xor(rest, x, chain);
}

// The lowest byte comes first: 255 turns to 0 and carries into the next byte.
void Increment(uint8_t counter[kBlock])
{
    for (size_t i = 0; i < kBlock; ++i)
        if (++counter[i] != 0) break;
}

size_t ReadPiece(std::FILE* file, uint8_t* piece) { return std::fread(piece, 1, kPieceSize, file); }

// Decrypts the body into output; false on a short piece, a bad pad or more plaintext than fits.
bool DecryptStream(const CSquare& square, std::FILE* file, uint8_t* output, size_t capacity)
{
    // Each buffer has one byte to spare for a single trailing byte taken over from the following
    // piece.
    std::vector<uint8_t> buffers(2 * (kPieceSize + 1));
    uint8_t* current = buffers.data();
    uint8_t* next = current + kPieceSize + 1;
    uint8_t counter[kBlock] = {};
    SecretBlock chainBlock;
    uint8_t* chain = chainBlock.bytes;
    size_t length = ReadPiece(file, current), written = 0;
    while (length > 0) {
        // Reading ahead shows whether just one byte is left. A body of 4097 bytes is then handled
        // as one piece, since a piece of 1 byte is below the 16 that DecryptPiece needs.
        size_t nextLength = length == kPieceSize ? ReadPiece(file, next) : 0;
        if (length < kBlock) return false;
        if (nextLength == 1) {
            current[length++] = next[0];
            nextLength = 0;
        }
        square.encrypt(counter, chain);
        Increment(counter);
        DecryptPiece(square, current, length, chain);
        // Only a piece of odd length carries padding. If 17 bytes end in 3, 3, 3, then 14 remain.
        // An odd length is at least 17 here, so taking off up to 16 cannot wrap.
        if (length % 2) {
            const uint8_t pad = current[length - 1];
            if (pad < 1 || pad > 16) return false;
            for (size_t i = length - pad; i < length; ++i)
                if (current[i] != pad) return false;
            length -= pad;
        }
        // written never exceeds capacity, so the subtraction cannot wrap.
        if (length > capacity - written) return false;
        std::memcpy(output + written, current, length);
        written += length;
        std::swap(current, next);
        length = nextLength;
    }
    return true;
}

}  // namespace

int PegwitDecryptFile(FilePtr file, std::vector<uint8_t>& buffer, size_t& size, std::span<const uint8_t> passPhrase)
{
    buffer.clear();
    size = 0;
    if (!file) return 1;
    std::FILE* f = file.get();
    const long start = std::ftell(f);
    if (start < 0 || std::fseek(f, 0, SEEK_END) != 0) return 1;
    const long total = std::ftell(f);
    if (total < 0 || std::fseek(f, start, SEEK_SET) != 0) return 1;
    // The output buffer, the field tables and the read buffers may not be available.
    try {
        // size is the length of the whole file, not of the plaintext. The plaintext is shorter,
        // and the bytes after it keep the zeros set here.
        buffer.assign(size_t(total), 0);
        size = size_t(total);

        uint8_t header[kHeaderSize];
        if (std::fread(header, 1, kHeaderSize, f) != kHeaderSize) return 1;
        LargeNumber privateKey = PrivateKey(passPhrase);
        std::optional<LargeNumber> session =
            EcDecodeSessionKey(privateKey, LargeNumber::FromBytes(header, kHeaderSize));
        // Wiped before the result is tested, so that the failure return leaves no key behind
        // either.
        explicit_bzero(&privateKey, sizeof privateKey);
        if (!session) return 1;
        // The Square key is the session key modulo 2^128, least significant byte first.
        SecretBlock key;
        // A session key with fewer than 8 words has its missing high bytes filled with 0.
        for (int i = 0; i < int(kBlock); ++i)
            key.bytes[i] = i / 2 < session->count ? uint8_t(session->words[i / 2] >> (8 * (i % 2))) : 0;
        explicit_bzero(&*session, sizeof *session);
        const CSquare square(key.bytes);
        return DecryptStream(square, f, buffer.data(), buffer.size()) ? 0 : 1;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}
