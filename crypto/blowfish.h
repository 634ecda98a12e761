// Blowfish, 16 rounds, 64-bit blocks: the cipher of encrypted block headers. Archive bytes are
// enciphered in ECB mode with little-endian block halves: the left half of a block is bytes 0-3
// read as a little-endian word, the right half bytes 4-7 likewise, and both are stored back the
// same way. (The published test vectors read halves most significant byte first; reversing the
// bytes of each half before and after gives the same result.)
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr size_t kBlowfishBlockSize = 8;
constexpr size_t kBlowfishMaxKeyLength = 56;

struct BlowfishContext {
  uint32_t p[18];
  uint32_t s[4][256];
};

// The standard key schedule: the published P-array and S-boxes, the key bytes (1..56, taken
// cyclically, four at a time, most significant byte first) XORed into P1..P18, then the all-zero
// block encrypted repeatedly to replace P1..P18 and the four S-boxes in order (521 encryptions).
// Returns 0, leaving the context zero, for a key length outside 1..56.
int BlowfishSetKey(BlowfishContext* ctx, const uint8_t* key, size_t keyLength);

// One block as two 32-bit halves, in place.
void BlowfishEncryptBlock(const BlowfishContext* ctx, uint32_t* left, uint32_t* right);
void BlowfishDecryptBlock(const BlowfishContext* ctx, uint32_t* left, uint32_t* right);

// Whole 8-byte blocks in place, ECB, little-endian halves.
void BlowfishEncryptBlocksLe(const BlowfishContext* ctx, uint8_t* data, size_t blocks);
void BlowfishDecryptBlocksLe(const BlowfishContext* ctx, uint8_t* data, size_t blocks);
