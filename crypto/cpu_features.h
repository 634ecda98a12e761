// Run-time detection of the x86 instructions that some primitives use when present (AES-NI,
// the SHA extensions). On other processors, or when the compiler cannot target them, every query
// answers 0 and the portable code runs.
#pragma once

// 1 when the processor executes AESENC/AESDEC (and SSE2), else 0.
int CpuHasAesNi();
// 1 when the processor executes SHA256RNDS2 and friends (and SSE4.1), else 0.
int CpuHasShaNi();
// With 1, every query above answers 0 until called again with 0: lets tests and benchmarks run
// the portable code on a processor that has the instructions.
void CpuDisableAcceleration(int disable);

#if (defined(__x86_64__) || defined(__i386__)) && defined(__GNUC__)
#define ORX_CRYPTO_X86 1
#else
#define ORX_CRYPTO_X86 0
#endif
