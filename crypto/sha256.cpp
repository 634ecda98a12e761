// SHA-256 (FIPS 180-2). A block is sixteen big-endian words, expanded to 64 by the message
// schedule W[t] = s1(W[t-2]) + W[t-7] + s0(W[t-15]) + W[t-16]; 64 rounds then update the eight
// working variables. The portable compression keeps only the last sixteen schedule words and
// renames the working variables instead of moving them, eight rounds per loop pass. Processors
// with the SHA extensions run two rounds per SHA256RNDS2 instead, chosen at run time (in the
// tool; the stubs take the portable code).
#include "crypto/sha256.h"

#include <string.h>

#include "common/byte_order.h"
#include "crypto/rotate.h"
#include "crypto/sha2_round_constants.h"
#include "crypto/unroll.h"
#include "crypto/cpu_features.h"
#include "crypto/wipe.h"

#if ORX_CRYPTO_X86
#include <immintrin.h>
#endif

namespace {

// The round constants: the first 32 bits of SHA-512's (see sha2_round_constants.h). The
// size-optimised build reads them there, so a stub with both hashes holds one table; the others
// take them as a table of their own, aligned for the vector paths.
#if defined(__OPTIMIZE_SIZE__)
inline uint32_t RoundConstant(int i) { return (uint32_t)(kSha2RoundConstants[i] >> 32); }
#else
struct RoundConstants {
  uint32_t k[64];
};
constexpr RoundConstants HighHalves() {
  RoundConstants c{};
  for (int i = 0; i < 64; ++i) c.k[i] = (uint32_t)(kSha2RoundConstants[i] >> 32);
  return c;
}
alignas(16) constexpr RoundConstants kRoundConstants = HighHalves();
constexpr const uint32_t (&kK)[64] = kRoundConstants.k;
static_assert(kK[0] == 0x428a2f98 && kK[63] == 0xc67178f2, "SHA-256's first and last constants");
#endif

inline uint32_t Ch(uint32_t x, uint32_t y, uint32_t z) { return z ^ (x & (y ^ z)); }
// Sigma0(x) = ROTR2 ^ ROTR13 ^ ROTR22 and Sigma1(x) = ROTR6 ^ ROTR11 ^ ROTR25, nested so that
// each takes three rotations, two XORs and no copies of x.
inline uint32_t BigSigma0(uint32_t x) { return Rotr32(Rotr32(Rotr32(x, 9) ^ x, 11) ^ x, 2); }
inline uint32_t BigSigma1(uint32_t x) { return Rotr32(Rotr32(Rotr32(x, 14) ^ x, 5) ^ x, 6); }
inline uint32_t SmallSigma0(uint32_t x) { return Rotr32(x, 7) ^ Rotr32(x, 18) ^ (x >> 3); }
inline uint32_t SmallSigma1(uint32_t x) { return Rotr32(x, 17) ^ Rotr32(x, 19) ^ (x >> 10); }

// One round on working variables given by name: k is the round constant, w the schedule word.
// The caller rotates the names, so h receives the new a and d the new e. Maj(a, b, c) is
// b ^ ((a ^ b) & (b ^ c)); this round's b ^ c is the previous round's a ^ b, carried in bc.
#define SHA256_ROUND(a, b, c, d, e, f, g, h, k, w)              \
  do {                                                          \
    uint32_t t1 = (h) + BigSigma1(e) + Ch(e, f, g) + (k) + (w); \
    uint32_t ab = (a) ^ (b);                                    \
    uint32_t t2 = BigSigma0(a) + ((b) ^ (ab & bc));             \
    bc = ab;                                                    \
    (d) += t1;                                                  \
    (h) = t1 + t2;                                              \
  } while (0)

// Schedule word for round i >= 16, computed in place in the 16-word ring.
#define SHA256_SCHEDULE(w, i)                                                        \
  (w[(i) & 15] += SmallSigma1(w[((i) - 2) & 15]) + w[((i) - 7) & 15] +               \
                  SmallSigma0(w[((i) - 15) & 15]))

#if defined(__OPTIMIZE_SIZE__)
// The size-optimised build (the stub) runs one round per loop pass and moves the variables.
void Sha256BlocksPortable(uint32_t state[8], const uint8_t* p, size_t blocks) {
  while (blocks--) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = LoadBe32(p + 4 * i);
    uint32_t v[8];
    memcpy(v, state, sizeof(v));
    for (int i = 0; i < 64; ++i) {
      const uint32_t wi = i < 16 ? w[i] : SHA256_SCHEDULE(w, i);
      const uint32_t t1 = v[7] + BigSigma1(v[4]) + Ch(v[4], v[5], v[6]) + RoundConstant(i) + wi;
      const uint32_t t2 = BigSigma0(v[0]) + ((v[0] & v[1]) | (v[2] & (v[0] | v[1])));
      memmove(v + 1, v, 7 * sizeof(v[0]));
      v[4] += t1;
      v[0] = t1 + t2;
    }
    for (int i = 0; i < 8; ++i) state[i] += v[i];
    p += kSha256BlockSize;
  }
}
#else
void Sha256BlocksPortable(uint32_t state[8], const uint8_t* p, size_t blocks) {
  while (blocks--) {
    uint32_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = LoadBe32(p + 4 * i);
    uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
    uint32_t bc = b ^ c;
    ORX_UNROLL(2)
    for (int i = 0; i < 16; i += 8) {
      SHA256_ROUND(a, b, c, d, e, f, g, h, kK[i + 0], w[i + 0]);
      SHA256_ROUND(h, a, b, c, d, e, f, g, kK[i + 1], w[i + 1]);
      SHA256_ROUND(g, h, a, b, c, d, e, f, kK[i + 2], w[i + 2]);
      SHA256_ROUND(f, g, h, a, b, c, d, e, kK[i + 3], w[i + 3]);
      SHA256_ROUND(e, f, g, h, a, b, c, d, kK[i + 4], w[i + 4]);
      SHA256_ROUND(d, e, f, g, h, a, b, c, kK[i + 5], w[i + 5]);
      SHA256_ROUND(c, d, e, f, g, h, a, b, kK[i + 6], w[i + 6]);
      SHA256_ROUND(b, c, d, e, f, g, h, a, kK[i + 7], w[i + 7]);
    }
    ORX_UNROLL(6)
    for (int i = 16; i < 64; i += 8) {
      SHA256_ROUND(a, b, c, d, e, f, g, h, kK[i + 0], SHA256_SCHEDULE(w, i + 0));
      SHA256_ROUND(h, a, b, c, d, e, f, g, kK[i + 1], SHA256_SCHEDULE(w, i + 1));
      SHA256_ROUND(g, h, a, b, c, d, e, f, kK[i + 2], SHA256_SCHEDULE(w, i + 2));
      SHA256_ROUND(f, g, h, a, b, c, d, e, kK[i + 3], SHA256_SCHEDULE(w, i + 3));
      SHA256_ROUND(e, f, g, h, a, b, c, d, kK[i + 4], SHA256_SCHEDULE(w, i + 4));
      SHA256_ROUND(d, e, f, g, h, a, b, c, kK[i + 5], SHA256_SCHEDULE(w, i + 5));
      SHA256_ROUND(c, d, e, f, g, h, a, b, kK[i + 6], SHA256_SCHEDULE(w, i + 6));
      SHA256_ROUND(b, c, d, e, f, g, h, a, kK[i + 7], SHA256_SCHEDULE(w, i + 7));
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
    p += kSha256BlockSize;
  }
}
#endif

// The stubs, built for size, hash with the portable code alone: the SHA extensions' path costs
// about 1.2 KB (the AVX2 path is the tool's only). A stub hashes its archive once, with SHA-512
// unless the signer chose SHA-256; portable SHA-256 runs at 130-140 MB/s in the 32-bit build
// (1.5-2 GB/s with the extensions), still faster than the default SHA-512's 90-95 MB/s.
#if ORX_CRYPTO_X86 && !defined(__OPTIMIZE_SIZE__)
#define ORX_SHA256_ACCELERATED 1
#endif

#ifdef ORX_SHA256_ACCELERATED
// Rounds on precomputed W[t] + K[t] (stride apart in memory). With BMI2's non-destructive RORX
// the rotations of each Sigma are independent, which shortens the chain through e.
#define SHA256_ROUND_WK(a, b, c, d, e, f, g, h, wk)                                    \
  do {                                                                                 \
    uint32_t t1 = ((h) + (wk)) + (Rotr32(e, 6) ^ Rotr32(e, 11) ^ Rotr32(e, 25)) +      \
                  (((e) & (f)) + (~(e) & (g)));                                        \
    uint32_t ab = (a) ^ (b);                                                           \
    uint32_t t2 = (Rotr32(a, 2) ^ Rotr32(a, 13) ^ Rotr32(a, 22)) + ((b) ^ (ab & bc));  \
    bc = ab;                                                                           \
    (d) += t1;                                                                         \
    (h) = t1 + t2;                                                                     \
  } while (0)

__attribute__((target("avx2,bmi,bmi2"), always_inline)) inline void Sha256RoundsWk(
    uint32_t state[8], const uint32_t* wk) {
  uint32_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint32_t e = state[4], f = state[5], g = state[6], h = state[7];
  uint32_t bc = b ^ c;
  ORX_UNROLL(8)
  for (int i = 0; i < 64; i += 8) {
    SHA256_ROUND_WK(a, b, c, d, e, f, g, h, wk[8 * (i + 0)]);
    SHA256_ROUND_WK(h, a, b, c, d, e, f, g, wk[8 * (i + 1)]);
    SHA256_ROUND_WK(g, h, a, b, c, d, e, f, wk[8 * (i + 2)]);
    SHA256_ROUND_WK(f, g, h, a, b, c, d, e, wk[8 * (i + 3)]);
    SHA256_ROUND_WK(e, f, g, h, a, b, c, d, wk[8 * (i + 4)]);
    SHA256_ROUND_WK(d, e, f, g, h, a, b, c, wk[8 * (i + 5)]);
    SHA256_ROUND_WK(c, d, e, f, g, h, a, b, wk[8 * (i + 6)]);
    SHA256_ROUND_WK(b, c, d, e, f, g, h, a, wk[8 * (i + 7)]);
  }
  state[0] += a;
  state[1] += b;
  state[2] += c;
  state[3] += d;
  state[4] += e;
  state[5] += f;
  state[6] += g;
  state[7] += h;
}

__attribute__((target("avx2"))) inline __m256i Rotr32x8(__m256i x, int n) {
  return _mm256_or_si256(_mm256_srli_epi32(x, n), _mm256_slli_epi32(x, 32 - n));
}

// Processors with AVX2 but without the SHA extensions: the message schedules of eight blocks
// are computed together, one block per 32-bit lane (row t holds W[t] of all eight), so the
// recurrence has no dependency inside a vector. The rounds then run block after block on
// W + K from the stack. Fewer than eight blocks left go to the portable code.
__attribute__((target("avx2,bmi,bmi2"))) void Sha256BlocksAvx2(uint32_t state[8],
                                                               const uint8_t* p,
                                                               size_t blocks) {
  alignas(32) uint32_t wk[64][8];
  while (blocks >= 8) {
    for (int t = 0; t < 16; ++t) {
      for (int b = 0; b < 8; ++b) wk[t][b] = LoadBe32(p + kSha256BlockSize * b + 4 * t);
    }
    __m256i w[16];
    for (int t = 0; t < 16; ++t) {
      w[t] = _mm256_load_si256(reinterpret_cast<const __m256i*>(wk[t]));
    }
    ORX_UNROLL(64)
    for (int t = 0; t < 64; ++t) {
      if (t >= 16) {
        const __m256i w2 = w[(t - 2) & 15];
        const __m256i w15 = w[(t - 15) & 15];
        const __m256i s1 = _mm256_xor_si256(_mm256_xor_si256(Rotr32x8(w2, 17), Rotr32x8(w2, 19)),
                                            _mm256_srli_epi32(w2, 10));
        const __m256i s0 = _mm256_xor_si256(_mm256_xor_si256(Rotr32x8(w15, 7), Rotr32x8(w15, 18)),
                                            _mm256_srli_epi32(w15, 3));
        w[t & 15] = _mm256_add_epi32(_mm256_add_epi32(s1, w[(t - 7) & 15]),
                                     _mm256_add_epi32(s0, w[t & 15]));
      }
      _mm256_store_si256(reinterpret_cast<__m256i*>(wk[t]),
                         _mm256_add_epi32(w[t & 15], _mm256_set1_epi32(static_cast<int>(kK[t]))));
    }
    for (int b = 0; b < 8; ++b) Sha256RoundsWk(state, &wk[0][b]);
    p += 8 * kSha256BlockSize;
    blocks -= 8;
  }
  if (blocks != 0) Sha256BlocksPortable(state, p, blocks);
}
#endif

#ifdef ORX_SHA256_ACCELERATED
// The SHA extensions keep the state as two vectors, ABEF and CDGH (most significant lane
// first). SHA256RNDS2 runs two rounds with the two low lanes of its message+constant operand;
// SHA256MSG1 and SHA256MSG2 compute the schedule four words at a time:
// W[g] = MSG2(MSG1(W[g-4], W[g-3]) + ALIGNR(W[g-1], W[g-2], 4), W[g-1]) for word groups g.
__attribute__((target("sha,sse4.1"))) ORX_REALIGN_STACK void Sha256BlocksShaNi(uint32_t state[8],
                                                               const uint8_t* p,
                                                               size_t blocks) {
  const __m128i byteSwap = _mm_set_epi64x(0x0c0d0e0f08090a0bULL, 0x0405060700010203ULL);
  __m128i tmp = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[0]));  // DCBA
  __m128i state1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(&state[4]));  // HGFE
  tmp = _mm_shuffle_epi32(tmp, 0xB1);                 // CDAB
  state1 = _mm_shuffle_epi32(state1, 0x1B);           // EFGH
  __m128i state0 = _mm_alignr_epi8(tmp, state1, 8);   // ABEF
  state1 = _mm_blend_epi16(state1, tmp, 0xF0);        // CDGH

  while (blocks--) {
    const __m128i abefSave = state0;
    const __m128i cdghSave = state1;
    __m128i w[4];
#pragma GCC unroll 16
    for (int g = 0; g < 16; ++g) {
      if (g < 4) {
        w[g] = _mm_shuffle_epi8(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * g)),
                                byteSwap);
      }
      __m128i msg = _mm_add_epi32(w[g & 3],
                                  _mm_load_si128(reinterpret_cast<const __m128i*>(&kK[4 * g])));
      state1 = _mm_sha256rnds2_epu32(state1, state0, msg);
      if (g >= 3 && g <= 14) {
        // Finish W[g+1], whose register already holds MSG1(W[g-3], W[g-2]).
        __m128i next = _mm_add_epi32(w[(g + 1) & 3], _mm_alignr_epi8(w[g & 3], w[(g - 1) & 3], 4));
        w[(g + 1) & 3] = _mm_sha256msg2_epu32(next, w[g & 3]);
      }
      msg = _mm_shuffle_epi32(msg, 0x0E);
      state0 = _mm_sha256rnds2_epu32(state0, state1, msg);
      if (g >= 1 && g <= 12) {
        // Start W[g+3] in the register of W[g-1].
        w[(g - 1) & 3] = _mm_sha256msg1_epu32(w[(g - 1) & 3], w[g & 3]);
      }
    }
    state0 = _mm_add_epi32(state0, abefSave);
    state1 = _mm_add_epi32(state1, cdghSave);
    p += kSha256BlockSize;
  }

  tmp = _mm_shuffle_epi32(state0, 0x1B);          // FEBA
  state1 = _mm_shuffle_epi32(state1, 0xB1);       // DCHG
  state0 = _mm_blend_epi16(tmp, state1, 0xF0);    // DCBA
  state1 = _mm_alignr_epi8(state1, tmp, 8);       // HGFE
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[0]), state0);
  _mm_storeu_si128(reinterpret_cast<__m128i*>(&state[4]), state1);
}
#endif

void Sha256Blocks(uint32_t state[8], const uint8_t* p, size_t blocks) {
#ifdef ORX_SHA256_ACCELERATED
  if (CpuHasShaNi()) {
    Sha256BlocksShaNi(state, p, blocks);
    return;
  }
  if (CpuHasAvx2() && blocks >= 8) {
    Sha256BlocksAvx2(state, p, blocks);
    return;
  }
#endif
  Sha256BlocksPortable(state, p, blocks);
}

}  // namespace

void Sha256Init(Sha256Context* ctx) {
  // First 32 bits of the fractional parts of the square roots of the first eight primes.
  static const uint32_t kInitial[8] = {0x6a09e667, 0xbb67ae85, 0x3c6ef372, 0xa54ff53a,
                                       0x510e527f, 0x9b05688c, 0x1f83d9ab, 0x5be0cd19};
  memcpy(ctx->state, kInitial, sizeof(kInitial));
  ctx->length = 0;
}

void Sha256Update(Sha256Context* ctx, const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t used = static_cast<size_t>(ctx->length % kSha256BlockSize);
  ctx->length += length;
  if (used != 0) {
    size_t take = kSha256BlockSize - used;
    if (take > length) take = length;
    memcpy(ctx->buffer + used, p, take);
    used += take;
    p += take;
    length -= take;
    if (used < kSha256BlockSize) return;
    Sha256Blocks(ctx->state, ctx->buffer, 1);
  }
  if (length >= kSha256BlockSize) {
    size_t blocks = length / kSha256BlockSize;
    Sha256Blocks(ctx->state, p, blocks);
    p += blocks * kSha256BlockSize;
    length -= blocks * kSha256BlockSize;
  }
  if (length != 0) memcpy(ctx->buffer, p, length);
}

void Sha256Final(Sha256Context* ctx, uint8_t digest[kSha256DigestSize]) {
  // Padding: 0x80, zeros up to 56 mod 64, the length in bits as a big-endian u64.
  size_t used = static_cast<size_t>(ctx->length % kSha256BlockSize);
  const uint64_t bits = ctx->length << 3;
  ctx->buffer[used++] = 0x80;
  if (used > kSha256BlockSize - 8) {
    memset(ctx->buffer + used, 0, kSha256BlockSize - used);
    Sha256Blocks(ctx->state, ctx->buffer, 1);
    used = 0;
  }
  memset(ctx->buffer + used, 0, kSha256BlockSize - 8 - used);
  StoreBe64(ctx->buffer + kSha256BlockSize - 8, bits);
  Sha256Blocks(ctx->state, ctx->buffer, 1);
  for (int i = 0; i < 8; ++i) StoreBe32(digest + 4 * i, ctx->state[i]);
  SecureWipeObject(ctx);
}

void Sha256(const void* data, size_t length, uint8_t digest[kSha256DigestSize]) {
  Sha256Context ctx;
  Sha256Init(&ctx);
  Sha256Update(&ctx, data, length);
  Sha256Final(&ctx, digest);
}
