// 64-bit division and remainder, one quotient bit per step, for the 32-bit Windows stub, whose
// compiler helpers (long_division.cpp) call these. A header of its own so that the tests can
// check them against the processor's division natively.
#pragma once

#include <stdint.h>

namespace {

// Restoring division, one quotient bit per step; the remainder goes to *rest when asked for.
// The carry keeps divisors above 2^63 exact.
uint64_t DivideUnsigned64(uint64_t n, uint64_t d, uint64_t* rest = nullptr) {
#if defined(__i386__)
  // A 32-bit divisor (the big-number arithmetic of the signature check divides by one word
  // at a time): two hardware divisions, the first one's remainder leading the second.
  if ((d >> 32) == 0 && d != 0) {
    uint32_t div = (uint32_t)d, high = (uint32_t)(n >> 32), low = (uint32_t)n;
    uint32_t qHigh = high / div, r32 = high % div, qLow;
    __asm__("divl %4" : "=a"(qLow), "=d"(r32) : "a"(low), "d"(r32), "rm"(div));
    if (rest) *rest = r32;
    return ((uint64_t)qHigh << 32) | qLow;
  }
#endif
  uint64_t q = 0, r = 0;
  for (int i = 63; i >= 0; --i) {
    bool carry = (r >> 63) != 0;
    r = (r << 1) | ((n >> i) & 1);
    if (carry || r >= d) {
      r -= d;
      q |= (uint64_t)1 << i;
    }
  }
  if (rest) *rest = r;
  return q;
}

uint64_t RemainderUnsigned64(uint64_t n, uint64_t d) {
  uint64_t r;
  DivideUnsigned64(n, d, &r);
  return r;
}

// Truncates towards zero, as C++ division does.
int64_t DivideSigned64(int64_t n, int64_t d) {
  uint64_t un = n < 0 ? 0 - (uint64_t)n : (uint64_t)n;
  uint64_t ud = d < 0 ? 0 - (uint64_t)d : (uint64_t)d;
  uint64_t q = DivideUnsigned64(un, ud);
  return (int64_t)((n < 0) != (d < 0) ? 0 - q : q);
}

// The remainder has the sign of the dividend, as C++'s '%' gives it.
int64_t RemainderSigned64(int64_t n, int64_t d) {
  uint64_t un = n < 0 ? 0 - (uint64_t)n : (uint64_t)n;
  uint64_t ud = d < 0 ? 0 - (uint64_t)d : (uint64_t)d;
  uint64_t r = RemainderUnsigned64(un, ud);
  return (int64_t)(n < 0 ? 0 - r : r);
}

}  // namespace
