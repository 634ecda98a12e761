#include "archive/crc32.h"

#include <string.h>

namespace {

// Eight tables for slicing by 8: t[0] is the classic byte table; t[k][b] is the CRC of byte b
// followed by k zero bytes, so eight bytes fold into the register with eight lookups. They are
// computed on first use rather than stored: 8 KiB less in the stub's file.
struct CrcTables {
  uint32_t t[8][256];
  bool ready;
  void Build() {
    for (uint32_t b = 0; b < 256; b++) {
      uint32_t c = b;
      for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
      t[0][b] = c;
    }
    for (uint32_t b = 0; b < 256; b++)
      for (int k = 1; k < 8; k++) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
    ready = true;
  }
};
CrcTables kCrc;

inline uint32_t LoadLe32(const uint8_t* p) {
  return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

}  // namespace

uint32_t Crc32Update(uint32_t reg, const void* data, size_t length) {
  if (!data) return 0;
  if (!kCrc.ready) kCrc.Build();
  const uint8_t* p = static_cast<const uint8_t*>(data);
  // Single bytes until the pointer is aligned to 4, then 8 bytes a step, then the tail.
  while (length && ((uintptr_t)p & 3)) {
    reg = (reg >> 8) ^ kCrc.t[0][(reg ^ *p++) & 0xFF];
    length--;
  }
  while (length >= 8) {
    uint32_t a = reg ^ LoadLe32(p);
    uint32_t b = LoadLe32(p + 4);
    reg = kCrc.t[7][a & 0xFF] ^ kCrc.t[6][(a >> 8) & 0xFF] ^ kCrc.t[5][(a >> 16) & 0xFF] ^
          kCrc.t[4][a >> 24] ^ kCrc.t[3][b & 0xFF] ^ kCrc.t[2][(b >> 8) & 0xFF] ^
          kCrc.t[1][(b >> 16) & 0xFF] ^ kCrc.t[0][b >> 24];
    p += 8;
    length -= 8;
  }
  while (length--) reg = (reg >> 8) ^ kCrc.t[0][(reg ^ *p++) & 0xFF];
  return reg;
}
