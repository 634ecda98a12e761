#include "codec/e8_filter.h"

#include <string.h>

void E8Filter(uint8_t* buffer, uint32_t n, EntryRecord& entry) {
  if (n >= 256) {
    const uint32_t base = entry.e8Position;
    const int32_t size = (int32_t)entry.e8FileSize;
    const uint32_t last = n - 7;  // the last 7 bytes are never examined
    for (uint32_t i = 0; i < last; ++i) {
      // Most bytes are not 0xE8: let the library's scan find the next one.
      const uint8_t* hit = (const uint8_t*)memchr(buffer + i, 0xE8, last - i);
      if (!hit) break;
      i = (uint32_t)(hit - buffer);
      uint8_t* q = buffer + i + 1;
      uint32_t u = (uint32_t)q[0] | ((uint32_t)q[1] << 8) | ((uint32_t)q[2] << 16) |
                   ((uint32_t)q[3] << 24);
      if (u != 0x80000000u && u != 0x7FFFFFFFu) {
        int32_t a = (int32_t)u;
        uint32_t p = base + i;  // offset of the 0xE8 byte in the entry
        uint32_t out = 0;
        int change = 0;
        if (a > 0 && a < size) {
          out = u - p;
          change = 1;
        } else if (a < 0 && -a < (int32_t)p) {
          out = u + (uint32_t)size;
          change = 1;
        }
        if (change) {
          q[0] = (uint8_t)out;
          q[1] = (uint8_t)(out >> 8);
          q[2] = (uint8_t)(out >> 16);
          q[3] = (uint8_t)(out >> 24);
        }
      }
      i += 4;  // the value bytes are never taken for an opcode
    }
  }
  entry.e8Position += n;
}
