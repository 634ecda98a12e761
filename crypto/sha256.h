// SHA-256 (FIPS 180-2): 32-byte digests, streaming. One of the digests a signature may cover.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr size_t kSha256DigestSize = 32;
constexpr size_t kSha256BlockSize = 64;

struct Sha256Context {
  uint32_t state[8];
  uint64_t length;                   // bytes added so far
  uint8_t buffer[kSha256BlockSize];  // a partial block, (length % 64) bytes
};

void Sha256Init(Sha256Context* ctx);
void Sha256Update(Sha256Context* ctx, const void* data, size_t length);
// Writes the digest and wipes the context.
void Sha256Final(Sha256Context* ctx, uint8_t digest[kSha256DigestSize]);
void Sha256(const void* data, size_t length, uint8_t digest[kSha256DigestSize]);
