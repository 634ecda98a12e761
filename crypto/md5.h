// MD5 message digest (RFC 1321): 16-byte digests, streaming. Archives use it to turn a password
// into a cipher key and as one of the three digests a signature may cover.
#pragma once

#include <stddef.h>
#include <stdint.h>

constexpr size_t kMd5DigestSize = 16;
constexpr size_t kMd5BlockSize = 64;

struct Md5Context {
  uint32_t state[4];
  uint64_t length;          // bytes added so far
  uint8_t buffer[kMd5BlockSize];  // a partial block, (length % 64) bytes
};

void Md5Init(Md5Context* ctx);
void Md5Update(Md5Context* ctx, const void* data, size_t length);
// Writes the digest and wipes the context.
void Md5Final(Md5Context* ctx, uint8_t digest[kMd5DigestSize]);
// The digest of one buffer.
void Md5(const void* data, size_t length, uint8_t digest[kMd5DigestSize]);
