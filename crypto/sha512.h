// SHA-512 (FIPS 180-2): 64-byte digests, streaming. One of the digests a signature may cover.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr size_t kSha512DigestSize = 64;
constexpr size_t kSha512BlockSize = 128;

struct Sha512Context {
  uint64_t state[8];
  uint64_t length;                   // bytes added so far
  uint8_t buffer[kSha512BlockSize];  // a partial block, (length % 128) bytes
};

void Sha512Init(Sha512Context* ctx);
void Sha512Update(Sha512Context* ctx, const void* data, size_t length);
// Writes the digest and wipes the context.
void Sha512Final(Sha512Context* ctx, uint8_t digest[kSha512DigestSize]);
void Sha512(const void* data, size_t length, uint8_t digest[kSha512DigestSize]);
