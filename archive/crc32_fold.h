// CRC-32 by carry-less multiplication, for processors that have it (x86-64 with PCLMULQDQ):
// several times the speed of the table method on long data. Used by Crc32Update; the same
// register convention (no inversions).
#pragma once

#include <stddef.h>
#include <stdint.h>

#if defined(__x86_64__) && defined(__GNUC__) && !defined(__OPTIMIZE_SIZE__)
#define ORX_CRC32_FOLD 1

// Non-zero when this processor can run Crc32Fold. Decided once.
int Crc32FoldAvailable();

// The register after data; length is a multiple of 16 and at least 64.
uint32_t Crc32Fold(uint32_t reg, const uint8_t* data, size_t length);
#endif
