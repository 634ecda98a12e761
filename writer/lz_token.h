// One coded item of a Huffman block (a literal or a match in the form the compressor chose for
// it), the decoder-side match state the compressor mirrors, and the symbol choice for a match.
#pragma once

#include <stdint.h>

#include "writer/lz_format.h"

// Twelve bytes: a whole entry's tokens may be held before its last block is written.
struct LzToken {
  uint16_t sym;        // main symbol 0..308
  uint8_t sub;         // repeat-length slot (257..260) or distance slot (284..308)
  uint8_t lenBits;     // extra length bits after the main symbol or the repeat-length slot
  uint8_t distBits;    // extra distance bits (short matches: their extra bits)
  uint16_t lenExtra;   // at most 14 bits (a long length)
  uint32_t distExtra;
};
static_assert(sizeof(LzToken) == 12, "tokens are kept compact");

// What the decoder remembers between matches: the ring of four recent distances (the next push
// goes to slot counter mod 4) and the length and distance of the last repeat-match (symbol 256).
struct LzMatchState {
  uint32_t recent[4] = {0, 0, 0, 0};
  uint32_t ring = 0;
  uint32_t lastLength = 0;
  uint32_t lastDistance = 0;

  // k-th most recent distance, k = 0..3 (the one symbol 257 + k repeats).
  uint32_t Rep(uint32_t k) const { return recent[(ring - 1 - k) & 3]; }
  void Push(uint32_t dist) {
    recent[ring & 3] = dist;
    ring++;
  }
};

// Forms of a match. kind: 0 normal (short, slot or long), 1..4 repeat-match 257..260, 5 the
// symbol 256.
enum : uint8_t { kFormNormal = 0, kFormRep0 = 1, kFormLast = 5 };

inline LzToken LiteralToken(uint8_t b) {
  LzToken t{};
  t.sym = b;
  return t;
}

// Builds the token for a match of the given form and applies it to the state. Returns false when
// the form cannot express that length and distance (nothing is changed then).
bool MakeMatchToken(LzMatchState& st, const lzf::DistanceSlots& slots, uint32_t form,
                    uint32_t len, uint32_t dist, bool preferLong, LzToken* out);
