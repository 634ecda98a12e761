// Which paths the decoders are built with. Size-optimised builds take compact paths (fewer bytes,
// slower), unless the build asks for the fast ones with ORX_FAST_DECODE, as a stub may for the
// loops where extraction spends its time: those are then built for speed (ORX_SPEED_BUILT) while
// the rest of the file stays built for size.
#pragma once

#if defined(__OPTIMIZE_SIZE__) && !defined(ORX_FAST_DECODE)
#define ORX_COMPACT_DECODE 1
#endif

#if defined(__OPTIMIZE_SIZE__) && defined(ORX_FAST_DECODE) && defined(__GNUC__) && \
    !defined(__clang__)
#define ORX_SPEED_BUILT __attribute__((optimize("O2")))
#else
#define ORX_SPEED_BUILT
#endif
