/*
 * Derives a block header's 16-bit check from the CRC-32 register.
 */
#include "archive/block_format.h"

#include "archive/crc32.h"

// Skips the stored check itself; headerSize below 2 would wrap.
uint16_t HeaderCheckValue(const uint8_t* header, uint32_t headerSize) {
  return (uint16_t)(Crc32Update(0xFFFFFFFFu, header + 2, headerSize - 2) & 0xFFFF);
}
