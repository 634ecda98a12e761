// Run-time detection of the x86 instructions that some primitives use when present (AES-NI,
// the SHA extensions, AVX2 with BMI2). On other processors, or when the compiler cannot target
// them, every query answers 0 and the portable code runs.
#pragma once

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define ORX_CRYPTO_X86 1
#else
#define ORX_CRYPTO_X86 0
#endif

// Functions with vector locals that the compiler keeps on the stack, spilled with aligned
// instructions (or used as aligned memory operands, as AESDEC does). 32-bit Windows promises
// only 4-byte stack alignment to code called from the system (window procedures, the entry), so
// such functions realign their own frame there.
#if defined(__i386__)
#define ORX_REALIGN_STACK __attribute__((force_align_arg_pointer))
#else
#define ORX_REALIGN_STACK
#endif

constexpr unsigned kCpuAesNi = 1u << 1;  // AESENC/AESDEC and SSE2
constexpr unsigned kCpuShaNi = 1u << 2;  // SHA256RNDS2 and friends, SSE4.1
constexpr unsigned kCpuAvx2 = 1u << 3;   // AVX2, BMI1 and BMI2, with the OS saving YMM state
constexpr unsigned kCpuAll = kCpuAesNi | kCpuShaNi | kCpuAvx2;

// 1 when the processor has the feature (and it is not disabled below), else 0.
int CpuHasAesNi();
int CpuHasShaNi();
int CpuHasAvx2();

// Features in mask answer 0 until called again without them: lets tests and benchmarks run the
// other paths on a processor that has the instructions. 0 restores detection.
void CpuDisableFeatures(unsigned mask);
// CpuDisableFeatures(kCpuAll) with 1, CpuDisableFeatures(0) with 0.
void CpuDisableAcceleration(int disable);
