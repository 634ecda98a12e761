// The tables of the LZ stream as the compressor needs them: the symbol layout of the main
// alphabet, the length slots, the short-match distances and the three distance-slot tables.
//
// Main alphabet (310 symbols): 0..255 literals; 256 repeats the last repeat-match (length and
// distance); 257..260 repeat-match with the 1st..4th most recent distance, length from the
// repeat-length table; 261..268 length-2 matches (distance <= 256); 269..283 length-3 matches
// (distance <= 16384); 284..307 matches with a length slot; 308 a long match (14-bit length + 257).
// Every match pushes its distance into the ring of recent distances; only repeat-matches set
// the (length, distance) that symbol 256 repeats.
#pragma once

#include <stdint.h>

namespace lzf {

constexpr uint32_t kMainSymbols = 310;
constexpr uint32_t kRepeatLengthSymbols = 25;
constexpr uint32_t kDistanceSymbols = 56;
constexpr uint32_t kPreTreeSymbols = 19;
constexpr uint32_t kMaxCodeLength = 15;
constexpr uint32_t kPreTreeMaxLength = 7;

constexpr uint32_t kSymRepeatLast = 256;
constexpr uint32_t kSymRepeat0 = 257;  // .. 260
constexpr uint32_t kSymShort2 = 261;   // .. 268
constexpr uint32_t kSymShort3 = 269;   // .. 283
constexpr uint32_t kSymLengthSlot0 = 284;  // .. 307
constexpr uint32_t kSymLong = 308;

constexpr uint32_t kLongLengthBase = 257;  // symbol 308 and repeat-length slot 24
constexpr uint32_t kLongLengthBits = 14;
constexpr uint32_t kMaxMatch = kLongLengthBase + (1u << kLongLengthBits) - 1;  // 16640
constexpr uint32_t kRepeatLongSlot = 24;

// Length slots 0..23, used by symbols 284..307 and the repeat-length table.
constexpr uint32_t kLengthBase[24] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   10,  12,  16,
                                      20, 24, 32, 40, 48, 64, 80, 96, 128, 160, 192, 224};
constexpr uint8_t kLengthBits[24] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2,
                                     2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 5};
constexpr uint32_t kMaxSlotLength = 255;  // base + extra of slot 23

// Short matches 261..283: distance = base + extra + 1.
constexpr uint32_t kShortBase[23] = {0, 4, 8, 16, 32, 64, 128, 192, 0, 1, 2, 4,
                                     8, 16, 32, 64, 128, 256, 512, 1024, 2048, 4096, 8192};
constexpr uint8_t kShortBits[23] = {2, 2, 3, 4, 5, 6, 6, 6, 0, 0, 1, 2, 3, 4, 5, 6,
                                    7, 8, 9, 10, 11, 12, 13};

// Length added to repeat-matches and slot matches by their distance.
inline uint32_t RepeatLengthBonus(uint32_t dist) { return (dist > 16383) + (dist > 262143); }
inline uint32_t MatchLengthBonus(uint32_t dist) { return dist > 262143; }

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

// One distance-slot table: slots 0..3 direct; 4..K-1 with slot/2-1 extra bits; K.. with M bits.
struct DistanceSlots {
  uint32_t count = 48;
  uint32_t k = 36;
  uint32_t m = 16;
  uint32_t base[52];
  uint8_t bits[52];
  uint32_t maxDistance = 0;

  explicit DistanceSlots(uint32_t dictionarySize) {
    uint32_t kib = dictionarySize >> 10;
    if (kib == 2048) { count = 50; k = 38; m = 17; }
    else if (kib == 4096) { count = 52; k = 40; m = 18; }
    for (uint32_t s = 0; s < count; ++s) {
      if (s < 4) { base[s] = s; bits[s] = 0; }
      else if (s < k) { bits[s] = (uint8_t)(s / 2 - 1); base[s] = (2 + s % 2) << bits[s]; }
      else { bits[s] = (uint8_t)m; base[s] = (1u << (m + 2)) + (s - k) * (1u << m); }
    }
    maxDistance = base[count - 1] + (1u << bits[count - 1]);
  }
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
