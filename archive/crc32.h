// CRC-32 of ISO 3309 / ITU-T V.42 (reflected polynomial 0xEDB88320), without the usual inversions:
// callers start the register at 0xFFFFFFFF and keep the register as it is at the end. Archive
// data checks store that register; header check values are its low 16 bits.
#pragma once

#include <stddef.h>
#include <stdint.h>

// Returns the register after data. No data: 0. length 0: the register unchanged.
uint32_t Crc32Update(uint32_t reg, const void* data, size_t length);
