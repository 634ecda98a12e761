// The LZ stream's tables as the compressor uses them: the length slot of a length, the distance
// slot of a distance and the symbol of a short match. The tables themselves and the symbol layout
// are the decoder's, in codec/lz_format.h.
#pragma once

#include <stdint.h>

#include "codec/lz_format.h"

namespace lzf {

inline uint32_t LengthSlot(uint32_t v) {  // v = 0..255
  if (v < 8) return v;
  uint32_t b = 31 - __builtin_clz(v);  // 3..7
  // Slots come in groups: 8 and 10 (1 bit), 12..20 by 4 (2 bits)... found by search below.
  uint32_t s = 8 + (b - 3) * 3;
  if (s > 23) s = 23;
  while (s > 0 && kLengthBase[s] > v) --s;
  while (s < 23 && kLengthBase[s + 1] <= v) ++s;
  return s;
}

// The distance-slot table of a dictionary size, with the slot of each distance.
struct DistanceSlots : DistanceSlotTable {
  uint32_t k;  // the first slot with M extra bits
  uint32_t m;
  uint32_t maxDistance;

  explicit DistanceSlots(uint32_t dictionarySize)
      : DistanceSlotTable(DistanceSlotsFor(dictionarySize >> 10 << 10)),
        k(FirstWideSlot()),
        m(WideBits()),
        maxDistance(MaxDistance()) {}
  // Slot of distance dist (1 .. maxDistance).
  uint32_t Slot(uint32_t dist) const {
    uint32_t d = dist - 1;
    if (d < 4) return d;
    if (d >= (1u << (m + 2))) return k + ((d - (1u << (m + 2))) >> m);
    uint32_t b = 31 - __builtin_clz(d);
    return 2 * b + ((d >> (b - 1)) & 1);
  }
};

// Symbol and extra bits of a short match (len 2 or 3); returns false when none fits.
inline bool ShortMatchSymbol(uint32_t len, uint32_t dist, uint32_t* sym) {
  uint32_t d = dist - 1;
  if (len == 2) {
    if (dist > 256) return false;
    uint32_t i = d < 8 ? d / 4 : (d < 192 ? 31 - __builtin_clz(d) - 1 : 7);
    if (d >= 128 && d < 192) i = 6;
    *sym = kSymShort2 + i;
    return true;
  }
  if (len == 3) {
    if (dist > 16384) return false;
    uint32_t i = d < 2 ? d : 31 - __builtin_clz(d) + 1;
    *sym = kSymShort3 + i;
    return true;
  }
  return false;
}

}  // namespace lzf
