/*
 * Asks CPUID once which instruction sets the processor offers and answers later queries from the
 * cached bit mask. Each query goes through Has, which fills the cache on first use and then drops
 * the features that were switched off. Where x86 support is not compiled in, the mask holds just
 * the probed bit, so the queries answer 0.
 */
#include "crypto/cpu_features.h"

#if ORX_CRYPTO_X86
#include <cpuid.h>
#endif

namespace {

// Bits of the cached answer; 0 means not yet asked.
constexpr unsigned kProbed = 1u << 0;

unsigned g_features = 0;
unsigned g_disabled = 0;

#if ORX_CRYPTO_X86
// XCR0: which register state the operating system saves on a context switch.
unsigned long long ReadXcr0() {
  unsigned eax = 0, edx = 0;
  __asm__ __volatile__("xgetbv" : "=a"(eax), "=d"(edx) : "c"(0));
  return (static_cast<unsigned long long>(edx) << 32) | eax;
}
#endif

unsigned Features() {
  if (g_features != 0) return g_features;
  unsigned features = kProbed;
#if ORX_CRYPTO_X86
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    const bool sse2 = (edx >> 26) & 1;
    const bool ssse3 = (ecx >> 9) & 1;
    const bool sse41 = (ecx >> 19) & 1;
    const bool aes = (ecx >> 25) & 1;
    const bool osxsave = (ecx >> 27) & 1;
    const bool avx = (ecx >> 28) & 1;
    if (sse2 && aes) features |= kCpuAesNi;
    // The order matters: XGETBV faults unless OSXSAVE is set. Mask 6 covers XCR0 bits 1 and 2, the
    // XMM and YMM state, and both must be on.
    const bool ymmSaved = osxsave && avx && (ReadXcr0() & 6) == 6;
    if (__get_cpuid_max(0, nullptr) >= 7) {
      __cpuid_count(7, 0, eax, ebx, ecx, edx);
      const bool bmi1 = (ebx >> 3) & 1;
      const bool avx2 = (ebx >> 5) & 1;
      const bool bmi2 = (ebx >> 8) & 1;
      const bool sha = (ebx >> 29) & 1;
      if (sha && sse41 && ssse3) features |= kCpuShaNi;
      if (ymmSaved && avx2 && bmi1 && bmi2) features |= kCpuAvx2;
    }
  }
#endif
  g_features = features;
  return features;
}

// The disabled mask is applied per query and never cached, so clearing it brings detection back.
int Has(unsigned feature) { return (Features() & feature & ~g_disabled) ? 1 : 0; }

}  // namespace

int CpuHasAesNi() { return Has(kCpuAesNi); }
int CpuHasShaNi() { return Has(kCpuShaNi); }
int CpuHasAvx2() { return Has(kCpuAvx2); }
void CpuDisableFeatures(unsigned mask) { g_disabled = mask; }
void CpuDisableAcceleration(int disable) { g_disabled = disable ? kCpuAll : 0; }
