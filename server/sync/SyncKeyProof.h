#pragma once
// The proof that a partner holds the same link key before it takes part in the election: one end
// sends a random challenge, the other answers it enciphered with its key, and the first compares
// with what its own key gives.
#include <cstdint>
#include <string>

// The challenge: 64 random bits.
uint64_t NewKeyChallenge();
// The challenge enciphered as one 8-byte block (its bytes little-endian) with the key.
uint64_t SyncKeyProof(const std::string& key, uint64_t challenge);
