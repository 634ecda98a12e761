// AES (FIPS-197). The portable cipher is table-driven: one round of SubBytes, ShiftRows and
// MixColumns for a column is four table lookups (Te0..Te3, one per row, each a rotation of the
// other) and an XOR with the round key; the inverse cipher does the same with Td0..Td3 built
// from the inverse S-box and InvMixColumns. Where the processor has AES-NI, AESENC/AESDEC run a
// whole round per instruction on eight blocks at a time (the instruction's latency is several
// cycles, its throughput one or two per cycle, so independent blocks keep it busy). The choice
// is made per call from CPUID; both paths use the same round keys.
//
// The S-box is computed, not stored: S(x) is the multiplicative inverse of x in GF(2^8) modulo
// x^8 + x^4 + x^3 + x + 1 (0 for 0) passed through the affine map b ^ rotl(b,1) ^ rotl(b,2) ^
// rotl(b,3) ^ rotl(b,4) ^ 0x63; round constant i is x^i in the same field.
#include "crypto/aes.h"

#include <string.h>

#include "common/byte_order.h"
#include "crypto/rotate.h"
#include "crypto/cpu_features.h"
#include "crypto/wipe.h"

#if ORX_CRYPTO_X86
#include <immintrin.h>
#endif

namespace {

struct AesTables {
  uint32_t te[4][256];  // te[r][x]: column contribution of S(x) in row r after MixColumns
  uint32_t td[4][256];  // td[r][x]: column contribution of InvS(x) in row r after InvMixColumns
  uint8_t sbox[256];
  uint8_t invSbox[256];
  uint8_t rcon[10];
};

AesTables g_tables;
bool g_tablesReady = false;

inline uint8_t Xtime(uint8_t x) {
  return static_cast<uint8_t>((x << 1) ^ ((x & 0x80) ? 0x1b : 0));
}

inline uint8_t GfMul(uint8_t a, uint8_t b) {
  uint8_t r = 0;
  while (b) {
    if (b & 1) r ^= a;
    a = Xtime(a);
    b >>= 1;
  }
  return r;
}

inline uint8_t Rotl8(uint8_t x, int n) {
  return static_cast<uint8_t>((x << n) | (x >> (8 - n)));
}

inline uint32_t SubWord(uint32_t w) {
  const uint8_t* s = g_tables.sbox;
  return static_cast<uint32_t>(s[w & 0xff]) | (static_cast<uint32_t>(s[(w >> 8) & 0xff]) << 8) |
         (static_cast<uint32_t>(s[(w >> 16) & 0xff]) << 16) |
         (static_cast<uint32_t>(s[w >> 24]) << 24);
}

// InvMixColumns of one column word: Td of S(b) undoes the S-box inside Td.
inline uint32_t InvMixColumn(uint32_t w) {
  const uint8_t* s = g_tables.sbox;
  return g_tables.td[0][s[w & 0xff]] ^ g_tables.td[1][s[(w >> 8) & 0xff]] ^
         g_tables.td[2][s[(w >> 16) & 0xff]] ^ g_tables.td[3][s[w >> 24]];
}

void EncryptPortable(const uint32_t* rk, uint32_t rounds, const uint8_t* in, uint8_t* out,
                     size_t blocks) {
  const uint32_t(*te)[256] = g_tables.te;
  const uint8_t* s = g_tables.sbox;
  for (; blocks != 0; --blocks, in += kAesBlockSize, out += kAesBlockSize) {
    const uint32_t* k = rk;
    uint32_t s0 = LoadLe32(in) ^ k[0];
    uint32_t s1 = LoadLe32(in + 4) ^ k[1];
    uint32_t s2 = LoadLe32(in + 8) ^ k[2];
    uint32_t s3 = LoadLe32(in + 12) ^ k[3];
    for (uint32_t r = 1; r < rounds; ++r) {
      k += 4;
      // ShiftRows: row j of column c comes from column c + j.
      uint32_t t0 = te[0][s0 & 0xff] ^ te[1][(s1 >> 8) & 0xff] ^ te[2][(s2 >> 16) & 0xff] ^
                    te[3][s3 >> 24] ^ k[0];
      uint32_t t1 = te[0][s1 & 0xff] ^ te[1][(s2 >> 8) & 0xff] ^ te[2][(s3 >> 16) & 0xff] ^
                    te[3][s0 >> 24] ^ k[1];
      uint32_t t2 = te[0][s2 & 0xff] ^ te[1][(s3 >> 8) & 0xff] ^ te[2][(s0 >> 16) & 0xff] ^
                    te[3][s1 >> 24] ^ k[2];
      uint32_t t3 = te[0][s3 & 0xff] ^ te[1][(s0 >> 8) & 0xff] ^ te[2][(s1 >> 16) & 0xff] ^
                    te[3][s2 >> 24] ^ k[3];
      s0 = t0;
      s1 = t1;
      s2 = t2;
      s3 = t3;
    }
    k += 4;
    // The last round has no MixColumns.
#define AES_LAST(a, b, c, d)                                                        \
  (static_cast<uint32_t>(s[(a) & 0xff]) | (static_cast<uint32_t>(s[((b) >> 8) & 0xff]) << 8) | \
   (static_cast<uint32_t>(s[((c) >> 16) & 0xff]) << 16) |                           \
   (static_cast<uint32_t>(s[(d) >> 24]) << 24))
    StoreLe32(out, AES_LAST(s0, s1, s2, s3) ^ k[0]);
    StoreLe32(out + 4, AES_LAST(s1, s2, s3, s0) ^ k[1]);
    StoreLe32(out + 8, AES_LAST(s2, s3, s0, s1) ^ k[2]);
    StoreLe32(out + 12, AES_LAST(s3, s0, s1, s2) ^ k[3]);
  }
}

void DecryptPortable(const uint32_t* rk, uint32_t rounds, const uint8_t* in, uint8_t* out,
                     size_t blocks) {
  const uint32_t(*td)[256] = g_tables.td;
  const uint8_t* s = g_tables.invSbox;
  for (; blocks != 0; --blocks, in += kAesBlockSize, out += kAesBlockSize) {
    const uint32_t* k = rk;
    uint32_t s0 = LoadLe32(in) ^ k[0];
    uint32_t s1 = LoadLe32(in + 4) ^ k[1];
    uint32_t s2 = LoadLe32(in + 8) ^ k[2];
    uint32_t s3 = LoadLe32(in + 12) ^ k[3];
    for (uint32_t r = 1; r < rounds; ++r) {
      k += 4;
      // InvShiftRows: row j of column c comes from column c - j.
      uint32_t t0 = td[0][s0 & 0xff] ^ td[1][(s3 >> 8) & 0xff] ^ td[2][(s2 >> 16) & 0xff] ^
                    td[3][s1 >> 24] ^ k[0];
      uint32_t t1 = td[0][s1 & 0xff] ^ td[1][(s0 >> 8) & 0xff] ^ td[2][(s3 >> 16) & 0xff] ^
                    td[3][s2 >> 24] ^ k[1];
      uint32_t t2 = td[0][s2 & 0xff] ^ td[1][(s1 >> 8) & 0xff] ^ td[2][(s0 >> 16) & 0xff] ^
                    td[3][s3 >> 24] ^ k[2];
      uint32_t t3 = td[0][s3 & 0xff] ^ td[1][(s2 >> 8) & 0xff] ^ td[2][(s1 >> 16) & 0xff] ^
                    td[3][s0 >> 24] ^ k[3];
      s0 = t0;
      s1 = t1;
      s2 = t2;
      s3 = t3;
    }
    k += 4;
    StoreLe32(out, AES_LAST(s0, s3, s2, s1) ^ k[0]);
    StoreLe32(out + 4, AES_LAST(s1, s0, s3, s2) ^ k[1]);
    StoreLe32(out + 8, AES_LAST(s2, s1, s0, s3) ^ k[2]);
    StoreLe32(out + 12, AES_LAST(s3, s2, s1, s0) ^ k[3]);
#undef AES_LAST
  }
}

#if ORX_CRYPTO_X86
// Eight blocks in flight hide AESENC/AESDEC latency; the tail goes one block at a time.
#define AES_NI_BODY(ROUND, LAST)                                                        \
  __m128i k[15];                                                                        \
  for (uint32_t r = 0; r <= rounds; ++r)                                                \
    k[r] = _mm_loadu_si128(reinterpret_cast<const __m128i*>(rk + 4 * r));               \
  for (; blocks >= 8; blocks -= 8, in += 8 * kAesBlockSize, out += 8 * kAesBlockSize) { \
    const __m128i* src = reinterpret_cast<const __m128i*>(in);                          \
    __m128i b0 = _mm_xor_si128(_mm_loadu_si128(src + 0), k[0]);                         \
    __m128i b1 = _mm_xor_si128(_mm_loadu_si128(src + 1), k[0]);                         \
    __m128i b2 = _mm_xor_si128(_mm_loadu_si128(src + 2), k[0]);                         \
    __m128i b3 = _mm_xor_si128(_mm_loadu_si128(src + 3), k[0]);                         \
    __m128i b4 = _mm_xor_si128(_mm_loadu_si128(src + 4), k[0]);                         \
    __m128i b5 = _mm_xor_si128(_mm_loadu_si128(src + 5), k[0]);                         \
    __m128i b6 = _mm_xor_si128(_mm_loadu_si128(src + 6), k[0]);                         \
    __m128i b7 = _mm_xor_si128(_mm_loadu_si128(src + 7), k[0]);                         \
    for (uint32_t r = 1; r < rounds; ++r) {                                             \
      const __m128i kr = k[r];                                                          \
      b0 = ROUND(b0, kr);                                                               \
      b1 = ROUND(b1, kr);                                                               \
      b2 = ROUND(b2, kr);                                                               \
      b3 = ROUND(b3, kr);                                                               \
      b4 = ROUND(b4, kr);                                                               \
      b5 = ROUND(b5, kr);                                                               \
      b6 = ROUND(b6, kr);                                                               \
      b7 = ROUND(b7, kr);                                                               \
    }                                                                                   \
    const __m128i kl = k[rounds];                                                       \
    __m128i* dst = reinterpret_cast<__m128i*>(out);                                     \
    _mm_storeu_si128(dst + 0, LAST(b0, kl));                                            \
    _mm_storeu_si128(dst + 1, LAST(b1, kl));                                            \
    _mm_storeu_si128(dst + 2, LAST(b2, kl));                                            \
    _mm_storeu_si128(dst + 3, LAST(b3, kl));                                            \
    _mm_storeu_si128(dst + 4, LAST(b4, kl));                                            \
    _mm_storeu_si128(dst + 5, LAST(b5, kl));                                            \
    _mm_storeu_si128(dst + 6, LAST(b6, kl));                                            \
    _mm_storeu_si128(dst + 7, LAST(b7, kl));                                            \
  }                                                                                     \
  for (; blocks != 0; --blocks, in += kAesBlockSize, out += kAesBlockSize) {            \
    __m128i b = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(in)), k[0]); \
    for (uint32_t r = 1; r < rounds; ++r) b = ROUND(b, k[r]);                           \
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), LAST(b, k[rounds]));              \
  }                                                                                     \
  SecureWipe(k, sizeof(k))

__attribute__((target("aes,sse2"))) ORX_REALIGN_STACK void EncryptNi(const uint32_t* rk, uint32_t rounds,
                                                   const uint8_t* in, uint8_t* out,
                                                   size_t blocks) {
  AES_NI_BODY(_mm_aesenc_si128, _mm_aesenclast_si128);
}

__attribute__((target("aes,sse2"))) ORX_REALIGN_STACK void DecryptNi(const uint32_t* rk, uint32_t rounds,
                                                   const uint8_t* in, uint8_t* out,
                                                   size_t blocks) {
  AES_NI_BODY(_mm_aesdec_si128, _mm_aesdeclast_si128);
}
#undef AES_NI_BODY
#endif

}  // namespace

void AesBuildTables() {
  if (g_tablesReady) return;
  // Powers of the generator 3 enumerate the non-zero field elements; inv(3^i) = 3^(255-i).
  uint8_t pow3[255];
  uint8_t log3[256] = {0};
  uint8_t x = 1;
  for (int i = 0; i < 255; ++i) {
    pow3[i] = x;
    log3[x] = static_cast<uint8_t>(i);
    x = static_cast<uint8_t>(x ^ Xtime(x));  // x * 3
  }
  for (int v = 0; v < 256; ++v) {
    uint8_t inv = v == 0 ? 0 : pow3[(255 - log3[v]) % 255];
    uint8_t s = static_cast<uint8_t>(inv ^ Rotl8(inv, 1) ^ Rotl8(inv, 2) ^ Rotl8(inv, 3) ^
                                     Rotl8(inv, 4) ^ 0x63);
    g_tables.sbox[v] = s;
    g_tables.invSbox[s] = static_cast<uint8_t>(v);
  }
  for (int v = 0; v < 256; ++v) {
    // MixColumns multiplies a column by (2 1 1 3) rotated per row; InvMixColumns by (14 9 13 11).
    uint8_t s = g_tables.sbox[v];
    uint32_t e = static_cast<uint32_t>(GfMul(s, 2)) | (static_cast<uint32_t>(s) << 8) |
                 (static_cast<uint32_t>(s) << 16) | (static_cast<uint32_t>(GfMul(s, 3)) << 24);
    uint8_t is = g_tables.invSbox[v];
    uint32_t d = static_cast<uint32_t>(GfMul(is, 14)) |
                 (static_cast<uint32_t>(GfMul(is, 9)) << 8) |
                 (static_cast<uint32_t>(GfMul(is, 13)) << 16) |
                 (static_cast<uint32_t>(GfMul(is, 11)) << 24);
    for (int r = 0; r < 4; ++r) {
      g_tables.te[r][v] = Rotl32(e, 8 * r);
      g_tables.td[r][v] = Rotl32(d, 8 * r);
    }
  }
  uint8_t rc = 1;
  for (int i = 0; i < 10; ++i) {
    g_tables.rcon[i] = rc;
    rc = Xtime(rc);
  }
  g_tablesReady = true;
}

int RijndaelSetKey(RijndaelContext* ctx, const uint8_t* key, uint32_t keyLength,
                   uint32_t blockLength, int forDecryption) {
  SecureWipeObject(ctx);
  if (blockLength != kAesBlockSize) return 0;
  if (keyLength != 16 && keyLength != 24 && keyLength != 32) return 0;
  AesBuildTables();

  // Key expansion: Nk key words, then w[i] = w[i-Nk] ^ f(w[i-1]), where f is RotWord, SubWord
  // and the round constant every Nk words, and (for 256-bit keys) SubWord alone half-way.
  const uint32_t nk = keyLength / 4;
  const uint32_t rounds = nk + 6;
  const uint32_t total = 4 * (rounds + 1);
  uint32_t* w = ctx->roundKeys;
  for (uint32_t i = 0; i < nk; ++i) w[i] = LoadLe32(key + 4 * i);
  for (uint32_t i = nk; i < total; ++i) {
    uint32_t t = w[i - 1];
    if (i % nk == 0) {
      t = SubWord(Rotr32(t, 8)) ^ g_tables.rcon[i / nk - 1];
    } else if (nk > 6 && i % nk == 4) {
      t = SubWord(t);
    }
    w[i] = w[i - nk] ^ t;
  }

  if (forDecryption) {
    // Equivalent inverse cipher: reverse the order of the round keys and apply InvMixColumns
    // to all but the first and the last.
    for (uint32_t i = 0, j = 4 * rounds; i < j; i += 4, j -= 4) {
      for (int c = 0; c < 4; ++c) {
        uint32_t t = w[i + c];
        w[i + c] = w[j + c];
        w[j + c] = t;
      }
    }
    for (uint32_t i = 4; i < 4 * rounds; ++i) w[i] = InvMixColumn(w[i]);
  }
  ctx->rounds = rounds;
  ctx->blockLengthAndDirection = blockLength | (forDecryption ? kRijndaelDecryptMark : 0);
  return 1;
}

void AesEncryptBlocks(const RijndaelContext* ctx, const uint8_t* in, uint8_t* out,
                      size_t blocks) {
#if ORX_CRYPTO_X86
  if (CpuHasAesNi()) {
    EncryptNi(ctx->roundKeys, ctx->rounds, in, out, blocks);
    return;
  }
#endif
  EncryptPortable(ctx->roundKeys, ctx->rounds, in, out, blocks);
}

void AesDecryptBlocks(const RijndaelContext* ctx, const uint8_t* in, uint8_t* out,
                      size_t blocks) {
#if ORX_CRYPTO_X86
  if (CpuHasAesNi()) {
    DecryptNi(ctx->roundKeys, ctx->rounds, in, out, blocks);
    return;
  }
#endif
  DecryptPortable(ctx->roundKeys, ctx->rounds, in, out, blocks);
}
