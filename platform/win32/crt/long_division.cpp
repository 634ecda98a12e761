// 64-bit division for the 32-bit stub. The compiler turns every 64-bit '/' and '%' into a call
// of __udivdi3, __divdi3, __umoddi3 or __moddi3; the compiler's own library versions are fast
// but large and bring unwind tables that cost the stub a whole file section. The stub divides 64-bit numbers only a
// few times per entry (progress intervals and percentages), so one bit per step is plenty; the
// signature check's divisions by one 32-bit word take the processor's own division.
#include "platform/win32/crt/long_division.h"

#if defined(__i386__)
extern "C" uint64_t __udivdi3(uint64_t n, uint64_t d) { return DivideUnsigned64(n, d); }
extern "C" int64_t __divdi3(int64_t n, int64_t d) { return DivideSigned64(n, d); }
extern "C" uint64_t __umoddi3(uint64_t n, uint64_t d) { return RemainderUnsigned64(n, d); }
extern "C" int64_t __moddi3(int64_t n, int64_t d) { return RemainderSigned64(n, d); }
extern "C" uint64_t __udivmoddi4(uint64_t n, uint64_t d, uint64_t* rest) {
  uint64_t r;
  uint64_t q = DivideUnsigned64(n, d, &r);
  if (rest) *rest = r;
  return q;
}
#endif
