#include "archive/crc32.h"

#include <string.h>

#include "archive/crc32_fold.h"
#include "common/byte_order.h"

namespace {

// Slicing by 8: t[0] is the classic byte table; t[k][b] is the CRC of byte b followed by k zero
// bytes, so an 8-byte step folds into the register with eight lookups.
//
// One step depends on the register the step before produced, which leaves the processor
// waiting on its loads. Long runs are therefore braided: the 8-byte words are dealt in turn to
// kLanes registers, each still taking 8 bytes a step. Word j goes to lane j mod kLanes, so a
// lane's next word lies (kLanes - 1) words further on; braid[i][b] is the CRC of byte b at
// position i of a word followed by the (7 - i) bytes of that word and the 8 (kLanes - 1) bytes
// of the other lanes' words, all zero, and a lane steps as c = braid(c ^ word). The first lane
// starts with the caller's register, the others with 0. The register is linear in its start
// value and the data, so the lanes join exactly: the last round of words is taken one after
// the other as ordinary steps, each with its lane's register added to the word.
//
// All tables are computed on first use rather than stored: less in the stub's file.
//
// The braided loop takes 1.2 KB of code for 2.4 times the speed of plain slicing by 8 (5.5
// against 2.3 GB/s, 32-bit build under Wine). The Windows stub does without it: its compact
// decoder takes about 3 s of CPU for the benchmark corpus, of which the braid would save 45 ms
// (1.5 %). The Linux stub, whose decoder is about three times as fast, keeps it.
#if !(defined(_WIN32) && defined(__OPTIMIZE_SIZE__))
#define ORX_CRC32_BRAID 1
#endif
constexpr int kLanes = 5;

struct CrcTables {
  uint32_t t[8][256];
#ifdef ORX_CRC32_BRAID
  uint32_t braid[8][256];
#endif
  bool ready;

  void Build() {
    for (uint32_t b = 0; b < 256; b++) {
      uint32_t c = b;
      for (int k = 0; k < 8; k++) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
      t[0][b] = c;
    }
    for (uint32_t b = 0; b < 256; b++)
      for (int k = 1; k < 8; k++) t[k][b] = (t[k - 1][b] >> 8) ^ t[0][t[k - 1][b] & 0xFF];
#ifdef ORX_CRC32_BRAID
    for (int i = 0; i < 8; i++)
      for (uint32_t b = 0; b < 256; b++) {
        uint32_t c = t[7 - i][b];
        for (int z = 0; z < 8 * (kLanes - 1); z++) c = (c >> 8) ^ t[0][c & 0xFF];
        braid[i][b] = c;
      }
#endif
    ready = true;
  }
};
CrcTables kCrc;

// One ordinary step: the register and 8 bytes.
inline uint32_t Step8(uint32_t reg, const uint8_t* p) {
  uint32_t a = reg ^ LoadLe32(p);
  uint32_t b = LoadLe32(p + 4);
  return kCrc.t[7][a & 0xFF] ^ kCrc.t[6][(a >> 8) & 0xFF] ^ kCrc.t[5][(a >> 16) & 0xFF] ^
         kCrc.t[4][a >> 24] ^ kCrc.t[3][b & 0xFF] ^ kCrc.t[2][(b >> 8) & 0xFF] ^
         kCrc.t[1][(b >> 16) & 0xFF] ^ kCrc.t[0][b >> 24];
}

#ifdef ORX_CRC32_BRAID
// One lane step: the lane's register and its word, carried past the other lanes' words.
inline uint32_t BraidStep(uint32_t lane, const uint8_t* p) {
  uint32_t a = lane ^ LoadLe32(p);
  uint32_t b = LoadLe32(p + 4);
  return kCrc.braid[0][a & 0xFF] ^ kCrc.braid[1][(a >> 8) & 0xFF] ^
         kCrc.braid[2][(a >> 16) & 0xFF] ^ kCrc.braid[3][a >> 24] ^ kCrc.braid[4][b & 0xFF] ^
         kCrc.braid[5][(b >> 8) & 0xFF] ^ kCrc.braid[6][(b >> 16) & 0xFF] ^ kCrc.braid[7][b >> 24];
}
#endif

}  // namespace

// Every extracted byte passes through here: the stub, built for size, still wants this loop
// built for speed (it costs a few hundred bytes).
#if defined(__GNUC__) && !defined(__clang__)
__attribute__((optimize("O2")))
#endif
uint32_t Crc32Update(uint32_t reg, const void* data, size_t length) {
  if (!data) return 0;
  if (!kCrc.ready) kCrc.Build();
  const uint8_t* p = static_cast<const uint8_t*>(data);
#ifdef ORX_CRC32_FOLD
  // Long data by carry-less multiplication where the processor has it; the last 0..15 bytes
  // below.
  if (length >= 256 && Crc32FoldAvailable()) {
    const size_t folded = length & ~(size_t)15;
    reg = Crc32Fold(reg, p, folded);
    p += folded;
    length -= folded;
  }
#endif
  // Single bytes until the pointer is aligned to 4, then 8 bytes a step, then the tail.
  while (length && ((uintptr_t)p & 3)) {
    reg = (reg >> 8) ^ kCrc.t[0][(reg ^ *p++) & 0xFF];
    length--;
  }
#ifdef ORX_CRC32_BRAID
  constexpr size_t kRound = 8 * kLanes;
  size_t rounds = length / kRound;
  if (rounds >= 2) {
    static_assert(kLanes == 5, "the loop below runs five lanes");
    uint32_t c0 = reg, c1 = 0, c2 = 0, c3 = 0, c4 = 0;
    for (size_t r = 1; r < rounds; r++, p += kRound) {
      c0 = BraidStep(c0, p);
      c1 = BraidStep(c1, p + 8);
      c2 = BraidStep(c2, p + 16);
      c3 = BraidStep(c3, p + 24);
      c4 = BraidStep(c4, p + 32);
    }
    reg = Step8(c0, p);
    reg = Step8(reg ^ c1, p + 8);
    reg = Step8(reg ^ c2, p + 16);
    reg = Step8(reg ^ c3, p + 24);
    reg = Step8(reg ^ c4, p + 32);
    p += kRound;
    length -= rounds * kRound;
  }
#endif
  while (length >= 8) {
    reg = Step8(reg, p);
    p += 8;
    length -= 8;
  }
  while (length--) reg = (reg >> 8) ^ kCrc.t[0][(reg ^ *p++) & 0xFF];
  return reg;
}
