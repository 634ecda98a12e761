// SHA-512 (FIPS 180-2): SHA-256's structure on 64-bit words, 80 rounds over 128-byte blocks,
// with its own rotation counts and a 128-bit message length in the padding. The schedule is a
// 16-word ring; the working variables are renamed rather than moved, eight rounds a pass.
#include "crypto/sha512.h"

#include <string.h>

#include "common/byte_order.h"
#include "crypto/rotate.h"
#include "crypto/sha2_round_constants.h"
#include "crypto/cpu_features.h"
#include "crypto/unroll.h"
#include "crypto/wipe.h"

#if ORX_CRYPTO_X86
#include <immintrin.h>
#endif

namespace {

constexpr const uint64_t (&kK)[80] = kSha2RoundConstants;


inline uint64_t Ch(uint64_t x, uint64_t y, uint64_t z) { return z ^ (x & (y ^ z)); }
// Sigma0(x) = ROTR28 ^ ROTR34 ^ ROTR39 and Sigma1(x) = ROTR14 ^ ROTR18 ^ ROTR41, nested so that
// each takes three rotations, two XORs and no copies of x.
inline uint64_t BigSigma0(uint64_t x) { return Rotr64(Rotr64(Rotr64(x, 5) ^ x, 6) ^ x, 28); }
inline uint64_t BigSigma1(uint64_t x) { return Rotr64(Rotr64(Rotr64(x, 23) ^ x, 4) ^ x, 14); }
inline uint64_t SmallSigma0(uint64_t x) { return Rotr64(x, 1) ^ Rotr64(x, 8) ^ (x >> 7); }
inline uint64_t SmallSigma1(uint64_t x) { return Rotr64(x, 19) ^ Rotr64(x, 61) ^ (x >> 6); }

// One round on working variables given by name: k is the round constant, w the schedule word.
// The caller rotates the names, so h receives the new a and d the new e. Maj(a, b, c) is
// b ^ ((a ^ b) & (b ^ c)); this round's b ^ c is the previous round's a ^ b, carried in bc.
#define SHA512_ROUND(a, b, c, d, e, f, g, h, k, w)              \
  do {                                                          \
    uint64_t t1 = (h) + BigSigma1(e) + Ch(e, f, g) + (k) + (w); \
    uint64_t ab = (a) ^ (b);                                    \
    uint64_t t2 = BigSigma0(a) + ((b) ^ (ab & bc));             \
    bc = ab;                                                    \
    (d) += t1;                                                  \
    (h) = t1 + t2;                                              \
  } while (0)

#define SHA512_SCHEDULE(w, i)                                          \
  (w[(i) & 15] += SmallSigma1(w[((i) - 2) & 15]) + w[((i) - 7) & 15] + \
                  SmallSigma0(w[((i) - 15) & 15]))

#if defined(__OPTIMIZE_SIZE__)
// The size-optimised build (the stub) runs one round per loop pass and moves the variables.
void Sha512BlocksPortable(uint64_t state[8], const uint8_t* p, size_t blocks) {
  while (blocks--) {
    uint64_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = LoadBe64(p + 8 * i);
    uint64_t v[8];
    memcpy(v, state, sizeof(v));
    for (int i = 0; i < 80; ++i) {
      const uint64_t wi = i < 16 ? w[i] : SHA512_SCHEDULE(w, i);
      const uint64_t t1 = v[7] + BigSigma1(v[4]) + Ch(v[4], v[5], v[6]) + kK[i] + wi;
      const uint64_t t2 = BigSigma0(v[0]) + ((v[0] & v[1]) | (v[2] & (v[0] | v[1])));
      memmove(v + 1, v, 7 * sizeof(v[0]));
      v[4] += t1;
      v[0] = t1 + t2;
    }
    for (int i = 0; i < 8; ++i) state[i] += v[i];
    p += kSha512BlockSize;
  }
}
#else
void Sha512BlocksPortable(uint64_t state[8], const uint8_t* p, size_t blocks) {
  while (blocks--) {
    uint64_t w[16];
    for (int i = 0; i < 16; ++i) w[i] = LoadBe64(p + 8 * i);
    uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
    uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
    uint64_t bc = b ^ c;
    ORX_UNROLL(2)
    for (int i = 0; i < 16; i += 8) {
      SHA512_ROUND(a, b, c, d, e, f, g, h, kK[i + 0], w[i + 0]);
      SHA512_ROUND(h, a, b, c, d, e, f, g, kK[i + 1], w[i + 1]);
      SHA512_ROUND(g, h, a, b, c, d, e, f, kK[i + 2], w[i + 2]);
      SHA512_ROUND(f, g, h, a, b, c, d, e, kK[i + 3], w[i + 3]);
      SHA512_ROUND(e, f, g, h, a, b, c, d, kK[i + 4], w[i + 4]);
      SHA512_ROUND(d, e, f, g, h, a, b, c, kK[i + 5], w[i + 5]);
      SHA512_ROUND(c, d, e, f, g, h, a, b, kK[i + 6], w[i + 6]);
      SHA512_ROUND(b, c, d, e, f, g, h, a, kK[i + 7], w[i + 7]);
    }
    ORX_UNROLL(8)
    for (int i = 16; i < 80; i += 8) {
      SHA512_ROUND(a, b, c, d, e, f, g, h, kK[i + 0], SHA512_SCHEDULE(w, i + 0));
      SHA512_ROUND(h, a, b, c, d, e, f, g, kK[i + 1], SHA512_SCHEDULE(w, i + 1));
      SHA512_ROUND(g, h, a, b, c, d, e, f, kK[i + 2], SHA512_SCHEDULE(w, i + 2));
      SHA512_ROUND(f, g, h, a, b, c, d, e, kK[i + 3], SHA512_SCHEDULE(w, i + 3));
      SHA512_ROUND(e, f, g, h, a, b, c, d, kK[i + 4], SHA512_SCHEDULE(w, i + 4));
      SHA512_ROUND(d, e, f, g, h, a, b, c, kK[i + 5], SHA512_SCHEDULE(w, i + 5));
      SHA512_ROUND(c, d, e, f, g, h, a, b, kK[i + 6], SHA512_SCHEDULE(w, i + 6));
      SHA512_ROUND(b, c, d, e, f, g, h, a, kK[i + 7], SHA512_SCHEDULE(w, i + 7));
    }
    state[0] += a;
    state[1] += b;
    state[2] += c;
    state[3] += d;
    state[4] += e;
    state[5] += f;
    state[6] += g;
    state[7] += h;
    p += kSha512BlockSize;
  }
}
#endif

#if ORX_CRYPTO_X86 && !defined(__OPTIMIZE_SIZE__)
// Rounds on precomputed W[t] + K[t]. With BMI2's non-destructive RORX the three rotations of
// each Sigma are independent, which keeps the chain through e (the critical path) three
// operations shorter than the nested form; h + W + K does not depend on e and is added first.
#define SHA512_ROUND_WK(a, b, c, d, e, f, g, h, wk)                                     \
  do {                                                                                  \
    uint64_t t1 = ((h) + (wk)) + (Rotr64(e, 14) ^ Rotr64(e, 18) ^ Rotr64(e, 41)) +      \
                  (((e) & (f)) + (~(e) & (g)));                                         \
    uint64_t ab = (a) ^ (b);                                                            \
    uint64_t t2 = (Rotr64(a, 28) ^ Rotr64(a, 34) ^ Rotr64(a, 39)) + ((b) ^ (ab & bc));  \
    bc = ab;                                                                            \
    (d) += t1;                                                                          \
    (h) = t1 + t2;                                                                      \
  } while (0)

__attribute__((target("avx2"))) inline __m256i Rotr64x4(__m256i x, int n) {
  return _mm256_or_si256(_mm256_srli_epi64(x, n), _mm256_slli_epi64(x, 64 - n));
}

// The message schedule of two blocks at once, with AVX2: each 256-bit register holds two
// consecutive schedule words of the first block in its low lane and the same two words of the
// second block in its high lane. Pair j (words 2j, 2j+1) needs pair j-1 for s1 (so the two
// words of a pair never depend on each other), pairs j-4/j-3 and j-8/j-7 joined by ALIGNR for
// W[t-7] and s0(W[t-15]), and pair j-8. W + K goes to the stack for the scalar rounds.
struct Sha512Schedule {
  __m256i w[8];
  const uint8_t* first;
  const uint8_t* second;
  uint64_t* out;  // [0..79] first block, [80..159] second block
};

__attribute__((target("avx2"), always_inline)) inline void Sha512ScheduleStep(
    Sha512Schedule* s, int j) {
  const __m256i byteSwap = _mm256_set_epi8(8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7,
                                           8, 9, 10, 11, 12, 13, 14, 15, 0, 1, 2, 3, 4, 5, 6, 7);
  __m256i* w = s->w;
  __m256i x;
  if (j < 8) {
    x = _mm256_inserti128_si256(
        _mm256_castsi128_si256(
            _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->first + 16 * j))),
        _mm_loadu_si128(reinterpret_cast<const __m128i*>(s->second + 16 * j)), 1);
    x = _mm256_shuffle_epi8(x, byteSwap);
  } else {
    const __m256i w2 = w[(j - 1) & 7];
    const __m256i s1 = _mm256_xor_si256(_mm256_xor_si256(Rotr64x4(w2, 19), Rotr64x4(w2, 61)),
                                        _mm256_srli_epi64(w2, 6));
    const __m256i w15 = _mm256_alignr_epi8(w[(j - 7) & 7], w[j & 7], 8);
    const __m256i s0 = _mm256_xor_si256(_mm256_xor_si256(Rotr64x4(w15, 1), Rotr64x4(w15, 8)),
                                        _mm256_srli_epi64(w15, 7));
    const __m256i w7 = _mm256_alignr_epi8(w[(j - 3) & 7], w[(j - 4) & 7], 8);
    x = _mm256_add_epi64(_mm256_add_epi64(s1, w7), _mm256_add_epi64(s0, w[j & 7]));
  }
  w[j & 7] = x;
  const __m256i k =
      _mm256_broadcastsi128_si256(_mm_loadu_si128(reinterpret_cast<const __m128i*>(&kK[2 * j])));
  const __m256i sum = _mm256_add_epi64(x, k);
  _mm_store_si128(reinterpret_cast<__m128i*>(s->out + 2 * j), _mm256_castsi256_si128(sum));
  _mm_store_si128(reinterpret_cast<__m128i*>(s->out + 80 + 2 * j),
                  _mm256_extracti128_si256(sum, 1));
}

// 80 rounds of one block on W + K. With next, the schedule of the next two blocks is computed
// along the way, four pairs per eight rounds, so that the vector work sits between the scalar
// rounds in program order and runs in their shadow.
template <bool kWithSchedule>
__attribute__((target("avx2,bmi,bmi2"), always_inline)) inline void Sha512Rounds(
    uint64_t state[8], const uint64_t* wk, Sha512Schedule* next) {
  uint64_t a = state[0], b = state[1], c = state[2], d = state[3];
  uint64_t e = state[4], f = state[5], g = state[6], h = state[7];
  uint64_t bc = b ^ c;
  ORX_UNROLL(10)
  for (int i = 0; i < 80; i += 8) {
    SHA512_ROUND_WK(a, b, c, d, e, f, g, h, wk[i + 0]);
    SHA512_ROUND_WK(h, a, b, c, d, e, f, g, wk[i + 1]);
    if (kWithSchedule) Sha512ScheduleStep(next, i / 2);
    SHA512_ROUND_WK(g, h, a, b, c, d, e, f, wk[i + 2]);
    SHA512_ROUND_WK(f, g, h, a, b, c, d, e, wk[i + 3]);
    if (kWithSchedule) Sha512ScheduleStep(next, i / 2 + 1);
    SHA512_ROUND_WK(e, f, g, h, a, b, c, d, wk[i + 4]);
    SHA512_ROUND_WK(d, e, f, g, h, a, b, c, wk[i + 5]);
    if (kWithSchedule) Sha512ScheduleStep(next, i / 2 + 2);
    SHA512_ROUND_WK(c, d, e, f, g, h, a, b, wk[i + 6]);
    SHA512_ROUND_WK(b, c, d, e, f, g, h, a, wk[i + 7]);
    if (kWithSchedule) Sha512ScheduleStep(next, i / 2 + 3);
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

__attribute__((target("avx2,bmi,bmi2"))) void Sha512BlocksAvx2(uint64_t state[8],
                                                               const uint8_t* p,
                                                               size_t blocks) {
  alignas(32) uint64_t wk[2][160];
  int current = 0;
  Sha512Schedule s;
  s.first = p;
  s.second = blocks >= 2 ? p + kSha512BlockSize : p;
  s.out = wk[current];
  for (int j = 0; j < 40; ++j) Sha512ScheduleStep(&s, j);
  while (blocks != 0) {
    const size_t now = blocks >= 2 ? 2 : 1;
    const uint8_t* nextP = p + now * kSha512BlockSize;
    const size_t left = blocks - now;
    const uint64_t* cur = wk[current];
    if (left != 0) {
      s.first = nextP;
      s.second = left >= 2 ? nextP + kSha512BlockSize : nextP;
      s.out = wk[current ^ 1];
      Sha512Rounds<true>(state, cur, &s);
    } else {
      Sha512Rounds<false>(state, cur, nullptr);
    }
    if (now == 2) Sha512Rounds<false>(state, cur + 80, nullptr);
    current ^= 1;
    p = nextP;
    blocks = left;
  }
}
#endif

void Sha512Blocks(uint64_t state[8], const uint8_t* p, size_t blocks) {
#if ORX_CRYPTO_X86 && !defined(__OPTIMIZE_SIZE__)
  if (CpuHasAvx2()) {
    Sha512BlocksAvx2(state, p, blocks);
    return;
  }
#endif
  Sha512BlocksPortable(state, p, blocks);
}

}  // namespace

void Sha512Init(Sha512Context* ctx) {
  // First 64 bits of the fractional parts of the square roots of the first eight primes.
  static const uint64_t kInitial[8] = {
      0x6a09e667f3bcc908ULL, 0xbb67ae8584caa73bULL, 0x3c6ef372fe94f82bULL, 0xa54ff53a5f1d36f1ULL,
      0x510e527fade682d1ULL, 0x9b05688c2b3e6c1fULL, 0x1f83d9abfb41bd6bULL, 0x5be0cd19137e2179ULL,
  };
  memcpy(ctx->state, kInitial, sizeof(kInitial));
  ctx->length = 0;
}

void Sha512Update(Sha512Context* ctx, const void* data, size_t length) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  size_t used = static_cast<size_t>(ctx->length % kSha512BlockSize);
  ctx->length += length;
  if (used != 0) {
    size_t take = kSha512BlockSize - used;
    if (take > length) take = length;
    memcpy(ctx->buffer + used, p, take);
    used += take;
    p += take;
    length -= take;
    if (used < kSha512BlockSize) return;
    Sha512Blocks(ctx->state, ctx->buffer, 1);
  }
  if (length >= kSha512BlockSize) {
    size_t blocks = length / kSha512BlockSize;
    Sha512Blocks(ctx->state, p, blocks);
    p += blocks * kSha512BlockSize;
    length -= blocks * kSha512BlockSize;
  }
  if (length != 0) memcpy(ctx->buffer, p, length);
}

void Sha512Final(Sha512Context* ctx, uint8_t digest[kSha512DigestSize]) {
  // Padding: 0x80, zeros up to 112 mod 128, the length in bits as a big-endian u128.
  size_t used = static_cast<size_t>(ctx->length % kSha512BlockSize);
  const uint64_t bitsLow = ctx->length << 3;
  const uint64_t bitsHigh = ctx->length >> 61;
  ctx->buffer[used++] = 0x80;
  if (used > kSha512BlockSize - 16) {
    memset(ctx->buffer + used, 0, kSha512BlockSize - used);
    Sha512Blocks(ctx->state, ctx->buffer, 1);
    used = 0;
  }
  memset(ctx->buffer + used, 0, kSha512BlockSize - 16 - used);
  StoreBe64(ctx->buffer + kSha512BlockSize - 16, bitsHigh);
  StoreBe64(ctx->buffer + kSha512BlockSize - 8, bitsLow);
  Sha512Blocks(ctx->state, ctx->buffer, 1);
  for (int i = 0; i < 8; ++i) StoreBe64(digest + 8 * i, ctx->state[i]);
  SecureWipeObject(ctx);
}

void Sha512(const void* data, size_t length, uint8_t digest[kSha512DigestSize]) {
  Sha512Context ctx;
  Sha512Init(&ctx);
  Sha512Update(&ctx, data, length);
  Sha512Final(&ctx, digest);
}
