// MD5 (RFC 1321). A block is sixteen little-endian words; four rounds of sixteen steps each add a
// non-linear function of three state words, a message word and a sine-derived constant to the
// fourth, rotate it and add its neighbour. The steps are written out so that every rotation
// count and message index is a constant; the round functions use the forms with the shortest
// dependency chain (F and G select bits, computed without a NOT on the critical path).
#include "crypto/md5.h"

#include <string.h>

#include "common/byte_order.h"
#include "crypto/rotate.h"
#include "crypto/wipe.h"

namespace {

// Takes y where x has a 1 bit and z where it has a 0: the AND either lets y ^ z through, which
// turns z into y, or clears it.
#define MD5_F(x, y, z) ((z) ^ ((x) & ((y) ^ (z))))
// The same selection with z as the selector: x where z is 1, y where it is 0.
#define MD5_G(x, y, z) ((y) ^ ((z) & ((x) ^ (y))))
#define MD5_H(x, y, z) ((x) ^ (y) ^ (z))
#define MD5_I(x, y, z) ((y) ^ ((x) | ~(z)))

// Changes only the variable passed as a. The callers rotate the argument order instead of moving
// values between variables. It expands to two statements, so it needs braces when used as the body
// of an if or a loop.
#define MD5_STEP(f, a, b, c, d, m, t, s) \
  a += f(b, c, d) + (m) + (t);           \
  a = Rotl32(a, s) + (b)

#if defined(__OPTIMIZE_SIZE__)
// The size-optimised build (the stub, which hashes only passwords) runs the 64 steps as a loop:
// the constants from a table, the message index and the rotation by the round's rule.
constexpr uint32_t kSteps[64] = {
    0xd76aa478, 0xe8c7b756, 0x242070db, 0xc1bdceee, 0xf57c0faf, 0x4787c62a, 0xa8304613, 0xfd469501,
    0x698098d8, 0x8b44f7af, 0xffff5bb1, 0x895cd7be, 0x6b901122, 0xfd987193, 0xa679438e, 0x49b40821,
    0xf61e2562, 0xc040b340, 0x265e5a51, 0xe9b6c7aa, 0xd62f105d, 0x02441453, 0xd8a1e681, 0xe7d3fbc8,
    0x21e1cde6, 0xc33707d6, 0xf4d50d87, 0x455a14ed, 0xa9e3e905, 0xfcefa3f8, 0x676f02d9, 0x8d2a4c8a,
    0xfffa3942, 0x8771f681, 0x6d9d6122, 0xfde5380c, 0xa4beea44, 0x4bdecfa9, 0xf6bb4b60, 0xbebfbc70,
    0x289b7ec6, 0xeaa127fa, 0xd4ef3085, 0x04881d05, 0xd9d4d039, 0xe6db99e5, 0x1fa27cf8, 0xc4ac5665,
    0xf4292244, 0x432aff97, 0xab9423a7, 0xfc93a039, 0x655b59c3, 0x8f0ccc92, 0xffeff47d, 0x85845dd1,
    0x6fa87e4f, 0xfe2ce6e0, 0xa3014314, 0x4e0811a1, 0xf7537e82, 0xbd3af235, 0x2ad7d2bb, 0xeb86d391};
// Four counts per round, used in turn: step 18 is in round 1 with 18 & 3 = 2, so it takes entry 6,
// which is 14.
constexpr uint8_t kRotations[16] = {7, 12, 17, 22, 5, 9, 14, 20, 4, 11, 16, 23, 6, 10, 15, 21};

void Md5Blocks(uint32_t state[4], const uint8_t* p, size_t blocks) {
  while (blocks--) {
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    for (unsigned i = 0; i < 64; ++i) {
      unsigned round = i >> 4;
      uint32_t f;
      unsigned index;
      if (round == 0) f = MD5_F(b, c, d), index = i;
      else if (round == 1) f = MD5_G(b, c, d), index = 5 * i + 1;
      else if (round == 2) f = MD5_H(b, c, d), index = 3 * i + 5;
      else f = MD5_I(b, c, d), index = 7 * i;
      uint32_t t = a + f + kSteps[i] + LoadLe32(p + 4 * (index & 15));
      a = d;
      d = c;
      c = b;
      b += Rotl32(t, kRotations[round * 4 + (i & 3)]);
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    p += kMd5BlockSize;
  }
}
#else
void Md5Blocks(uint32_t state[4], const uint8_t* p, size_t blocks) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  while (blocks--) {
    uint32_t m[16];
    for (int i = 0; i < 16; ++i) m[i] = LoadLe32(p + 4 * i);
    const uint32_t a0 = a, b0 = b, c0 = c, d0 = d;

    MD5_STEP(MD5_F, a, b, c, d, m[0], 0xd76aa478, 7);
    MD5_STEP(MD5_F, d, a, b, c, m[1], 0xe8c7b756, 12);
    MD5_STEP(MD5_F, c, d, a, b, m[2], 0x242070db, 17);
    MD5_STEP(MD5_F, b, c, d, a, m[3], 0xc1bdceee, 22);
    MD5_STEP(MD5_F, a, b, c, d, m[4], 0xf57c0faf, 7);
    MD5_STEP(MD5_F, d, a, b, c, m[5], 0x4787c62a, 12);
    MD5_STEP(MD5_F, c, d, a, b, m[6], 0xa8304613, 17);
    MD5_STEP(MD5_F, b, c, d, a, m[7], 0xfd469501, 22);
    MD5_STEP(MD5_F, a, b, c, d, m[8], 0x698098d8, 7);
    MD5_STEP(MD5_F, d, a, b, c, m[9], 0x8b44f7af, 12);
    MD5_STEP(MD5_F, c, d, a, b, m[10], 0xffff5bb1, 17);
    MD5_STEP(MD5_F, b, c, d, a, m[11], 0x895cd7be, 22);
    MD5_STEP(MD5_F, a, b, c, d, m[12], 0x6b901122, 7);
    MD5_STEP(MD5_F, d, a, b, c, m[13], 0xfd987193, 12);
    MD5_STEP(MD5_F, c, d, a, b, m[14], 0xa679438e, 17);
    MD5_STEP(MD5_F, b, c, d, a, m[15], 0x49b40821, 22);

    MD5_STEP(MD5_G, a, b, c, d, m[1], 0xf61e2562, 5);
    MD5_STEP(MD5_G, d, a, b, c, m[6], 0xc040b340, 9);
    MD5_STEP(MD5_G, c, d, a, b, m[11], 0x265e5a51, 14);
    MD5_STEP(MD5_G, b, c, d, a, m[0], 0xe9b6c7aa, 20);
    MD5_STEP(MD5_G, a, b, c, d, m[5], 0xd62f105d, 5);
    MD5_STEP(MD5_G, d, a, b, c, m[10], 0x02441453, 9);
    MD5_STEP(MD5_G, c, d, a, b, m[15], 0xd8a1e681, 14);
    MD5_STEP(MD5_G, b, c, d, a, m[4], 0xe7d3fbc8, 20);
    MD5_STEP(MD5_G, a, b, c, d, m[9], 0x21e1cde6, 5);
    MD5_STEP(MD5_G, d, a, b, c, m[14], 0xc33707d6, 9);
    MD5_STEP(MD5_G, c, d, a, b, m[3], 0xf4d50d87, 14);
    MD5_STEP(MD5_G, b, c, d, a, m[8], 0x455a14ed, 20);
    MD5_STEP(MD5_G, a, b, c, d, m[13], 0xa9e3e905, 5);
    MD5_STEP(MD5_G, d, a, b, c, m[2], 0xfcefa3f8, 9);
    MD5_STEP(MD5_G, c, d, a, b, m[7], 0x676f02d9, 14);
    MD5_STEP(MD5_G, b, c, d, a, m[12], 0x8d2a4c8a, 20);

    MD5_STEP(MD5_H, a, b, c, d, m[5], 0xfffa3942, 4);
    MD5_STEP(MD5_H, d, a, b, c, m[8], 0x8771f681, 11);
    MD5_STEP(MD5_H, c, d, a, b, m[11], 0x6d9d6122, 16);
    MD5_STEP(MD5_H, b, c, d, a, m[14], 0xfde5380c, 23);
    MD5_STEP(MD5_H, a, b, c, d, m[1], 0xa4beea44, 4);
    MD5_STEP(MD5_H, d, a, b, c, m[4], 0x4bdecfa9, 11);
    MD5_STEP(MD5_H, c, d, a, b, m[7], 0xf6bb4b60, 16);
    MD5_STEP(MD5_H, b, c, d, a, m[10], 0xbebfbc70, 23);
    MD5_STEP(MD5_H, a, b, c, d, m[13], 0x289b7ec6, 4);
    MD5_STEP(MD5_H, d, a, b, c, m[0], 0xeaa127fa, 11);
    MD5_STEP(MD5_H, c, d, a, b, m[3], 0xd4ef3085, 16);
    MD5_STEP(MD5_H, b, c, d, a, m[6], 0x04881d05, 23);
    MD5_STEP(MD5_H, a, b, c, d, m[9], 0xd9d4d039, 4);
    MD5_STEP(MD5_H, d, a, b, c, m[12], 0xe6db99e5, 11);
    MD5_STEP(MD5_H, c, d, a, b, m[15], 0x1fa27cf8, 16);
    MD5_STEP(MD5_H, b, c, d, a, m[2], 0xc4ac5665, 23);

    MD5_STEP(MD5_I, a, b, c, d, m[0], 0xf4292244, 6);
    MD5_STEP(MD5_I, d, a, b, c, m[7], 0x432aff97, 10);
    MD5_STEP(MD5_I, c, d, a, b, m[14], 0xab9423a7, 15);
    MD5_STEP(MD5_I, b, c, d, a, m[5], 0xfc93a039, 21);
    MD5_STEP(MD5_I, a, b, c, d, m[12], 0x655b59c3, 6);
    MD5_STEP(MD5_I, d, a, b, c, m[3], 0x8f0ccc92, 10);
    MD5_STEP(MD5_I, c, d, a, b, m[10], 0xffeff47d, 15);
    MD5_STEP(MD5_I, b, c, d, a, m[1], 0x85845dd1, 21);
    MD5_STEP(MD5_I, a, b, c, d, m[8], 0x6fa87e4f, 6);
    MD5_STEP(MD5_I, d, a, b, c, m[15], 0xfe2ce6e0, 10);
    MD5_STEP(MD5_I, c, d, a, b, m[6], 0xa3014314, 15);
    MD5_STEP(MD5_I, b, c, d, a, m[13], 0x4e0811a1, 21);
    MD5_STEP(MD5_I, a, b, c, d, m[4], 0xf7537e82, 6);
    MD5_STEP(MD5_I, d, a, b, c, m[11], 0xbd3af235, 10);
    MD5_STEP(MD5_I, c, d, a, b, m[2], 0x2ad7d2bb, 15);
    MD5_STEP(MD5_I, b, c, d, a, m[9], 0xeb86d391, 21);

    a += a0;
    b += b0;
    c += c0;
    d += d0;
    p += kMd5BlockSize;
  }
  state[0] = a;
  state[1] = b;
  state[2] = c;
  state[3] = d;
}
#endif

}  // namespace

// Must run before the first update, and again before a context is reused, since Md5Final wipes it.
void Md5Init(Md5Context* ctx) {
  ctx->state[0] = 0x67452301;
  ctx->state[1] = 0xefcdab89;
  ctx->state[2] = 0x98badcfe;
  ctx->state[3] = 0x10325476;
  ctx->length = 0;
}

// Tops up a held partial block first, then hashes whole blocks straight from the caller's memory
// and keeps the tail. With 60 bytes held and 100 added, 4 complete the block, 64 are hashed
// directly and 32 are kept. How the input is split into calls does not affect the digest, and the
// buffer never stays full on return.
void Md5Update(Md5Context* ctx, const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t used = static_cast<size_t>(ctx->length % kMd5BlockSize);
  ctx->length += length;
  if (used != 0) {
    size_t take = kMd5BlockSize - used;
    if (take > length) take = length;
    memcpy(ctx->buffer + used, p, take);
    used += take;
    p += take;
    length -= take;
    // Still short of a block means that all the input has been taken.
    if (used < kMd5BlockSize) return;
    Md5Blocks(ctx->state, ctx->buffer, 1);
  }
  if (length >= kMd5BlockSize) {
    size_t blocks = length / kMd5BlockSize;
    Md5Blocks(ctx->state, p, blocks);
    p += blocks * kMd5BlockSize;
    length -= blocks * kMd5BlockSize;
  }
  // The buffer is empty by now, so the tail goes to its start.
  if (length != 0) memcpy(ctx->buffer, p, length);
}

void Md5Final(Md5Context* ctx, uint8_t digest[kMd5DigestSize]) {
  // Padding: one 0x80 byte, zeros up to 56 mod 64, then the message length in bits as a
  // little-endian u64.
  size_t used = static_cast<size_t>(ctx->length % kMd5BlockSize);
  const uint64_t bits = ctx->length << 3;
  ctx->buffer[used++] = 0x80;
  if (used > kMd5BlockSize - 8) {
    memset(ctx->buffer + used, 0, kMd5BlockSize - used);
    Md5Blocks(ctx->state, ctx->buffer, 1);
    used = 0;
  }
  memset(ctx->buffer + used, 0, kMd5BlockSize - 8 - used);
  StoreLe64(ctx->buffer + kMd5BlockSize - 8, bits);
  Md5Blocks(ctx->state, ctx->buffer, 1);
  for (int i = 0; i < 4; ++i) StoreLe32(digest + 4 * i, ctx->state[i]);
  SecureWipeObject(ctx);
}

void Md5(const void* data, size_t length, uint8_t digest[kMd5DigestSize]) {
  Md5Context ctx;
  Md5Init(&ctx);
  Md5Update(&ctx, data, length);
  Md5Final(&ctx, digest);
}
