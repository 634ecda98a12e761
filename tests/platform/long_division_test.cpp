// The Windows stub's own 64-bit division and remainder (platform/win32/crt/long_division.h)
// against the processor's: edge cases of both signs and sizes, then random pairs of every
// magnitude.
#include <gtest/gtest.h>

#include <random>

#include "platform/win32/crt/long_division.h"

namespace {

TEST(LongDivision, EdgeCasesMatchNativeDivision) {
  const uint64_t kValues[] = {0, 1, 2, 3, 99, 100, 101, 0xFFFFFFFFull, 0x100000000ull,
                              0x7FFFFFFFFFFFFFFFull, 0x8000000000000000ull,
                              0x8000000000000001ull, 0xFFFFFFFFFFFFFFFEull, 0xFFFFFFFFFFFFFFFFull};
  for (uint64_t n : kValues)
    for (uint64_t d : kValues) {
      if (d == 0) continue;
      EXPECT_EQ(n / d, DivideUnsigned64(n, d)) << n << " / " << d;
      EXPECT_EQ(n % d, RemainderUnsigned64(n, d)) << n << " % " << d;
      int64_t sn = (int64_t)n, sd = (int64_t)d;
      if (sn == INT64_MIN && sd == -1) continue;  // overflows in C++ as well
      EXPECT_EQ(sn / sd, DivideSigned64(sn, sd)) << sn << " / " << sd;
      EXPECT_EQ(sn % sd, RemainderSigned64(sn, sd)) << sn << " % " << sd;
    }
}

TEST(LongDivision, RandomPairsOfEveryMagnitude) {
  std::mt19937_64 rng(7);
  for (int i = 0; i < 20000; i++) {
    uint64_t n = rng() >> (rng() % 64), d = rng() >> (rng() % 64);
    if (d == 0) d = 1;
    ASSERT_EQ(n / d, DivideUnsigned64(n, d)) << n << " / " << d;
    ASSERT_EQ(n % d, RemainderUnsigned64(n, d)) << n << " % " << d;
    int64_t sn = (int64_t)((i & 1) ? 0 - n : n), sd = (int64_t)((i & 2) ? 0 - d : d);
    if (sn == INT64_MIN && sd == -1) continue;
    ASSERT_EQ(sn / sd, DivideSigned64(sn, sd)) << sn << " / " << sd;
    ASSERT_EQ(sn % sd, RemainderSigned64(sn, sd)) << sn << " % " << sd;
  }
}

}  // namespace
