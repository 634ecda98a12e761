// The tables of the LZ stream, shared by the decoder (codec/lz_decoder.cpp) and the compressor
// (writer/). The stream itself (blocks, code-length tables, the window) is described at the top
// of lz_decoder.cpp; these are the values its symbols stand for.
//
// Main alphabet (310 symbols): 0..255 literals; 256 repeats the last repeat-match (length and
// distance); 257..260 repeat-match with the 1st..4th most recent distance, length from the
// repeat-length table; 261..268 length-2 matches (distance <= 256); 269..283 length-3 matches
// (distance <= 16384); 284..307 matches with a length slot; 308 a long match (14-bit length + 257);
// 309 is never sent. Every match pushes its distance into the ring of recent distances; only
// repeat-matches set the (length, distance) that symbol 256 repeats.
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
constexpr uint32_t kSymRepeat0 = 257;      // .. 260
constexpr uint32_t kSymShort2 = 261;       // .. 268
constexpr uint32_t kSymShort3 = 269;       // .. 283
constexpr uint32_t kSymLengthSlot0 = 284;  // .. 307
constexpr uint32_t kSymLong = 308;

// Symbol 308 and repeat-length slot 24: a 14-bit length on top of 257.
constexpr uint32_t kLongLengthBase = 257;
constexpr uint32_t kLongLengthBits = 14;
constexpr uint32_t kMaxMatch = kLongLengthBase + (1u << kLongLengthBits) - 1;  // 16640
constexpr uint32_t kRepeatLongSlot = 24;

// Length slots 0..23, used by symbols 284..307 and the repeat-length table: length = base +
// extra + 2 (repeat-matches) or + 4 (slot matches), plus the distance bonus below.
constexpr uint8_t kLengthBase[24] = {0,  1,  2,  3,  4,  5,  6,   7,   8,   10,  12,  16,
                                     20, 24, 32, 40, 48, 64, 80, 96, 128, 160, 192, 224};
constexpr uint8_t kLengthBits[24] = {0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 2, 2,
                                     2, 3, 3, 3, 4, 4, 4, 5, 5, 5, 5, 5};
constexpr uint32_t kMaxSlotLength = 255;  // base + extra of slot 23

// Short matches, symbols 261..283: distance = base + extra + 1.
constexpr uint16_t kShortBase[23] = {0,  4,  8,  16,  32,  64,  128,  192,  0,    1,    2,   4,
                                     8,  16, 32, 64,  128, 256, 512,  1024, 2048, 4096, 8192};
constexpr uint8_t kShortBits[23] = {2, 2, 3, 4, 5, 6, 6, 6, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10,
                                    11, 12, 13};

// Length added to repeat-matches and slot matches by their distance.
inline uint32_t RepeatLengthBonus(uint32_t dist) { return (dist > 16383) + (dist > 262143); }
inline uint32_t MatchLengthBonus(uint32_t dist) { return dist > 262143; }

// Distance slots: 0..3 direct; 4..K-1 with slot/2 - 1 extra bits on (2 + slot%2) << bits; K.. with
// M bits on 2^(M+2) + (slot - K) << M; distance = base + extra + 1. Three tables by dictionary
// size: 48 slots (K 36, M 16) up to 1 MiB, 50 (38, 17) for 2 MiB, 52 (40, 18) for 4 MiB.
struct DistanceSlotTable {
  uint32_t base[52];
  uint8_t bits[52];
  uint32_t count;
  constexpr DistanceSlotTable() : base(), bits(), count(0) {}
  // The table of `slots` slots (48, 50 or 52): K and M follow from the count.
  explicit constexpr DistanceSlotTable(uint32_t slots)
      : DistanceSlotTable(slots, slots - 12, 16 + (slots - 48) / 2) {}
  constexpr DistanceSlotTable(uint32_t slots, uint32_t k, uint32_t m)
      : base(), bits(), count(slots) {
    for (uint32_t s = 0; s < slots; ++s) {
      if (s < 4) {
        base[s] = s;
        bits[s] = 0;
      } else if (s < k) {
        bits[s] = (uint8_t)(s / 2 - 1);
        base[s] = (2 + s % 2) << bits[s];
      } else {
        bits[s] = (uint8_t)m;
        base[s] = (1u << (m + 2)) + ((s - k) << m);
      }
    }
  }
  // K and M of the table.
  constexpr uint32_t FirstWideSlot() const { return count - 12; }
  constexpr uint32_t WideBits() const { return 16 + (count - 48) / 2; }
  // The largest distance the table reaches.
  constexpr uint32_t MaxDistance() const { return base[count - 1] + (1u << bits[count - 1]); }
};
constexpr DistanceSlotTable kSlots48(48, 36, 16);
constexpr DistanceSlotTable kSlots50(50, 38, 17);
constexpr DistanceSlotTable kSlots52(52, 40, 18);
static_assert(kSlots48.FirstWideSlot() == 36 && kSlots48.WideBits() == 16 &&
                  kSlots50.FirstWideSlot() == 38 && kSlots50.WideBits() == 17 &&
                  kSlots52.FirstWideSlot() == 40 && kSlots52.WideBits() == 18,
              "K and M follow from the slot count");
static_assert(kSlots48.base[35] == 196608 && kSlots48.base[47] == 983040, "slot rule");
static_assert(kDistanceSymbols >= 52, "every slot table fits the distance-slot alphabet");

// The slot count of a dictionary size (a power of two, 32 KiB .. 4 MiB).
constexpr uint32_t DistanceSlotCount(uint32_t dictionarySize) {
  return dictionarySize == (2048u << 10) ? 50 : dictionarySize == (4096u << 10) ? 52 : 48;
}
static_assert(kSlots48.count == DistanceSlotCount(1024u << 10) &&
                  kSlots50.count == DistanceSlotCount(2048u << 10) &&
                  kSlots52.count == DistanceSlotCount(4096u << 10),
              "slot counts by dictionary size");

// The table of a dictionary size. (The decoder builds its table when an entry starts instead:
// the three stored tables would take 840 bytes of the stubs' files.)
constexpr const DistanceSlotTable& DistanceSlotsFor(uint32_t dictionarySize) {
  return DistanceSlotCount(dictionarySize) == 50   ? kSlots50
         : DistanceSlotCount(dictionarySize) == 52 ? kSlots52
                                                   : kSlots48;
}

}  // namespace lzf
