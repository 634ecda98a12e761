// AES (FIPS-197) in ECB mode: the cipher of encrypted entry data. Archives use AES-128; the key
// expansion also takes 192- and 256-bit keys. Blocks are processed one by one, each by itself,
// with no chaining; in and out may be the same buffer.
//
// The round-key words hold the state's columns with row 0 in the low byte (a column is the
// little-endian word of its four bytes), which is also the memory layout AESENC/AESDEC expect on
// x86, so both implementations share one key schedule. Keys expanded for decryption are those of
// the equivalent inverse cipher: round keys in reverse order, the inner ones passed through
// InvMixColumns.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr uint32_t kAesBlockSize = 16;
// Set in RijndaelContext::blockLengthAndDirection when the round keys are for decryption.
constexpr uint32_t kRijndaelDecryptMark = 2;

struct RijndaelContext {
  uint32_t roundKeys[128];          // AES-128 uses the first 44 words
  uint32_t rounds;                  // 10, 12 or 14
  uint32_t blockLengthAndDirection; // block length in bytes (16), | kRijndaelDecryptMark
};

// Builds the substitution tables and round constants if they are not built yet. Key expansion
// calls it; the tables are computed, not stored, and kept for the rest of the run.
void AesBuildTables();

// Expands key (16, 24 or 32 bytes) for decryption or encryption into a zero-filled context.
// Returns 0, leaving the context zero, for any other key length or a block length other than 16.
int RijndaelSetKey(RijndaelContext* ctx, const uint8_t* key, uint32_t keyLength,
                   uint32_t blockLength, int forDecryption);

// The FIPS-197 cipher and inverse cipher on whole 16-byte blocks. The context must be keyed for
// the matching direction (the callers check the mark).
void AesEncryptBlocks(const RijndaelContext* ctx, const uint8_t* in, uint8_t* out, size_t blocks);
void AesDecryptBlocks(const RijndaelContext* ctx, const uint8_t* in, uint8_t* out, size_t blocks);
