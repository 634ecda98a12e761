#include "codec/e8_filter.h"

#include <string.h>

#if defined(__SSE2__) && !defined(__OPTIMIZE_SIZE__)
#include <emmintrin.h>
#endif

#include "common/byte_order.h"

namespace {

// The index of the next 0xE8 byte in buffer[i, last), or last. n is the buffer's length: reads
// stay below it.
inline uint32_t NextE8(const uint8_t* buffer, uint32_t i, uint32_t last, uint32_t n) {
#if defined(__SSE2__) && !defined(__OPTIMIZE_SIZE__)
  // Sixteen bytes a compare. In code the opcode comes every few dozen bytes, where a library scan
  // would pay its start-up for every hit.
  const __m128i opcode = _mm_set1_epi8((char)0xE8);
  while (i < last && n - i >= 16) {
    __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(buffer + i));
    uint32_t mask = (uint32_t)_mm_movemask_epi8(_mm_cmpeq_epi8(v, opcode));
    if (last - i < 16) mask &= (1u << (last - i)) - 1;
    if (mask) return i + (uint32_t)__builtin_ctz(mask);
    i += 16;
  }
  while (i < last && buffer[i] != 0xE8) ++i;
  return i < last ? i : last;
#else
  (void)n;
  if (i >= last) return last;
  const uint8_t* hit = (const uint8_t*)memchr(buffer + i, 0xE8, last - i);
  return hit ? (uint32_t)(hit - buffer) : last;
#endif
}

}  // namespace

void E8Filter(uint8_t* buffer, uint32_t n, EntryRecord& entry) {
  if (n >= 256) {
    const uint32_t base = entry.e8Position;
    const int32_t size = (int32_t)entry.e8FileSize;
    const uint32_t last = n - 7;  // the last 7 bytes are never examined
    for (uint32_t i = 0; i < last; ++i) {
      i = NextE8(buffer, i, last, n);
      if (i >= last) break;
      uint8_t* q = buffer + i + 1;
      uint32_t u = LoadLe32(q);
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
        if (change) StoreLe32(q, out);
      }
      i += 4;  // the value bytes are never taken for an opcode
    }
  }
  entry.e8Position += n;
}
