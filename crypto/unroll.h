// Loop unrolling of the hash compressions. Unrolled, every schedule index is a constant and the
// working variables stay in registers, which roughly doubles throughput; the size-optimised
// build of the stub keeps the loops rolled, where a few kilobytes matter more than speed.
#pragma once

#define ORX_PRAGMA(x) _Pragma(#x)
#if defined(__GNUC__) && !defined(__clang__) && !defined(__OPTIMIZE_SIZE__)
#define ORX_UNROLL(n) ORX_PRAGMA(GCC unroll n)
#elif defined(__clang__) && !defined(__OPTIMIZE_SIZE__)
#define ORX_UNROLL(n) ORX_PRAGMA(unroll n)
#else
#define ORX_UNROLL(n)
#endif
