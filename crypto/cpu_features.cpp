#include "crypto/cpu_features.h"

#if ORX_CRYPTO_X86
#include <cpuid.h>
#endif

namespace {

// Bits of the cached answer; 0 means not yet asked.
constexpr unsigned kProbed = 1u << 0;
constexpr unsigned kAesNi = 1u << 1;
constexpr unsigned kShaNi = 1u << 2;

unsigned g_features = 0;
int g_disabled = 0;

unsigned Features() {
  if (g_features != 0) return g_features;
  unsigned features = kProbed;
#if ORX_CRYPTO_X86
  unsigned eax = 0, ebx = 0, ecx = 0, edx = 0;
  if (__get_cpuid(1, &eax, &ebx, &ecx, &edx)) {
    const bool sse2 = (edx >> 26) & 1;
    const bool sse41 = (ecx >> 19) & 1;
    const bool ssse3 = (ecx >> 9) & 1;
    const bool aes = (ecx >> 25) & 1;
    if (sse2 && aes) features |= kAesNi;
    unsigned maxLeaf = __get_cpuid_max(0, nullptr);
    if (maxLeaf >= 7 && sse41 && ssse3) {
      __cpuid_count(7, 0, eax, ebx, ecx, edx);
      if ((ebx >> 29) & 1) features |= kShaNi;
    }
  }
#endif
  g_features = features;
  return features;
}

}  // namespace

int CpuHasAesNi() { return (!g_disabled && (Features() & kAesNi)) ? 1 : 0; }
int CpuHasShaNi() { return (!g_disabled && (Features() & kShaNi)) ? 1 : 0; }
void CpuDisableAcceleration(int disable) { g_disabled = disable ? 1 : 0; }
