#include "archive/crc32_fold.h"

#ifdef ORX_CRC32_FOLD
#include <emmintrin.h>
#include <wmmintrin.h>

// The data is taken 128 bits at a time. In the reflected bit order of this CRC the lowest bit of
// the first byte is the highest power, so a little-endian 128-bit load holds a polynomial whose
// low 64-bit half carries the higher powers. Moving a 128-bit piece D bits further on is a
// multiplication by x^D mod P; split in halves, that is two 64 x 33-bit carry-less products with
// the constants x^(D+32) mod P and x^(D-32) mod P (reflected and shifted left by one, so that the
// product lines up with the reflected data). Four accumulators fold 512 bits ahead while there
// is data, then they and any further 128-bit pieces fold into one; that one is reduced to 64
// and then 32 bits and finished with a Barrett reduction (mu = x^64 / P). The constants:
//   x^544, x^480 (512-bit folds)   x^160, x^96 (128-bit folds)   x^64 (96 -> 64 bits)
//   mu = 0x1F7011641, P = 0x1DB710641 (both reflected, 33 bits)
// were computed from P = 0x104C11DB7 and are checked by the tests against the table method.
namespace {

constexpr long long kFold512Low = 0x154442bd4;   // x^544 mod P
constexpr long long kFold512High = 0x1c6e41596;  // x^480 mod P
constexpr long long kFold128Low = 0x1751997d0;   // x^160 mod P
constexpr long long kFold128High = 0x0ccaa009e;  // x^96 mod P
constexpr long long kFold64 = 0x163cd6124;       // x^64 mod P
constexpr long long kBarrettMu = 0x1f7011641;
constexpr long long kBarrettPoly = 0x1db710641;

__attribute__((target("pclmul,sse2"))) inline __m128i Fold(__m128i x, __m128i k, __m128i next) {
  return _mm_xor_si128(_mm_xor_si128(_mm_clmulepi64_si128(x, k, 0x00),
                                     _mm_clmulepi64_si128(x, k, 0x11)),
                       next);
}

__attribute__((target("pclmul,sse2"))) inline __m128i Load(const uint8_t* p) {
  return _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
}

}  // namespace

int Crc32FoldAvailable() {
  static int available = -1;
  if (available < 0) {
    __builtin_cpu_init();
    available = __builtin_cpu_supports("pclmul") && __builtin_cpu_supports("sse2");
  }
  return available;
}

__attribute__((target("pclmul,sse2"))) uint32_t Crc32Fold(uint32_t reg, const uint8_t* p,
                                                          size_t length) {
  const __m128i k512 = _mm_set_epi64x(kFold512High, kFold512Low);
  const __m128i k128 = _mm_set_epi64x(kFold128High, kFold128Low);
  __m128i x0 = _mm_xor_si128(Load(p), _mm_cvtsi32_si128((int)reg));
  __m128i x1 = Load(p + 16), x2 = Load(p + 32), x3 = Load(p + 48);
  p += 64;
  length -= 64;
  while (length >= 64) {
    x0 = Fold(x0, k512, Load(p));
    x1 = Fold(x1, k512, Load(p + 16));
    x2 = Fold(x2, k512, Load(p + 32));
    x3 = Fold(x3, k512, Load(p + 48));
    p += 64;
    length -= 64;
  }
  __m128i x = Fold(x0, k128, x1);
  x = Fold(x, k128, x2);
  x = Fold(x, k128, x3);
  while (length >= 16) {
    x = Fold(x, k128, Load(p));
    p += 16;
    length -= 16;
  }
  const __m128i low32 = _mm_set_epi32(0, 0, 0, -1);
  // 128 -> 64 bits: the low half moves 64 bits on, onto the high half.
  x = _mm_xor_si128(_mm_clmulepi64_si128(x, k128, 0x10), _mm_srli_si128(x, 8));
  // 96 -> 64 bits.
  x = _mm_xor_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), _mm_set_epi64x(0, kFold64), 0x00),
                    _mm_srli_si128(x, 4));
  // Barrett reduction to the 32-bit register.
  const __m128i barrett = _mm_set_epi64x(kBarrettMu, kBarrettPoly);
  __m128i t = _mm_and_si128(_mm_clmulepi64_si128(_mm_and_si128(x, low32), barrett, 0x10), low32);
  t = _mm_clmulepi64_si128(t, barrett, 0x00);
  x = _mm_xor_si128(x, t);
  return (uint32_t)_mm_cvtsi128_si32(_mm_srli_si128(x, 4));
}
#endif
