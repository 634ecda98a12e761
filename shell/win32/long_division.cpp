// 64-bit division for the 32-bit stub. The compiler turns every 64-bit '/' into a call of
// __udivdi3 or __divdi3; the compiler's own library versions are fast but large and bring
// unwind tables that cost the stub a whole file section. The stub divides 64-bit numbers only a
// few times per entry (progress intervals and percentages), so one bit per step is plenty.
#include <stdint.h>

namespace {

// Restoring division, one quotient bit per step. The carry keeps divisors above 2^63 exact.
uint64_t DivideUnsigned64(uint64_t n, uint64_t d) {
  uint64_t q = 0, r = 0;
  for (int i = 63; i >= 0; --i) {
    bool carry = (r >> 63) != 0;
    r = (r << 1) | ((n >> i) & 1);
    if (carry || r >= d) {
      r -= d;
      q |= (uint64_t)1 << i;
    }
  }
  return q;
}

// Truncates towards zero, as C++ division does.
int64_t DivideSigned64(int64_t n, int64_t d) {
  uint64_t un = n < 0 ? 0 - (uint64_t)n : (uint64_t)n;
  uint64_t ud = d < 0 ? 0 - (uint64_t)d : (uint64_t)d;
  uint64_t q = DivideUnsigned64(un, ud);
  return (int64_t)((n < 0) != (d < 0) ? 0 - q : q);
}

}  // namespace

#if defined(__i386__)
extern "C" uint64_t __udivdi3(uint64_t n, uint64_t d) { return DivideUnsigned64(n, d); }
extern "C" int64_t __divdi3(int64_t n, int64_t d) { return DivideSigned64(n, d); }
#endif
