// The range decoder of multimedia blocks: a carry-less range coder (TOP = 2^24, BOTTOM = 2^16)
// with adaptive order-0 frequency models, one per interleaved context.
#pragma once

#include <stdint.h>

#include "codec/decode_sink.h"
#include "codec/packed_input.h"

// A plain adaptive frequency count: every symbol starts at 1, a decoded symbol gains increment,
// and when the total passes the limit every count f becomes f - f / 2 (never 0).
//
// Finding the symbol for a target is a search for the s with cum(s) <= target < cum(s + 1); its
// result is unique, so how the search runs is free. Here the counts are grouped in blocks of
// kBlockSymbols, and the model keeps the cumulative count below each block and, inside each
// block, below each symbol. Every count is at least 1, so both are strictly increasing, and the
// search is two counts of entries at or below the target (16 compares each, no data-dependent
// branches) instead of a walk over up to 256 counts. An update adds the increment to the entries
// above the symbol (at most 15 + 15).
struct FrequencyModel {
  static constexpr uint32_t kMaxSymbols = 256;
  static constexpr uint32_t kBlockSymbols = 16;
  static constexpr uint32_t kBlocks = kMaxSymbols / kBlockSymbols;

  uint32_t* frequencies = nullptr;
  uint32_t total = 0;
  uint32_t increment = 0;
  uint32_t limit = 0;
  uint32_t adaptive = 0;
  uint32_t symbolCount = 0;
  uint32_t blockCount = 0;
  uint32_t blockStart[kBlocks] = {0};  // cum(first symbol of block b)
  // cum(s) - cum(first symbol of s's block); padding after the last symbol holds the block's
  // whole sum, which no target inside the block reaches.
  uint32_t inBlock[kMaxSymbols] = {0};

  // symbols 1..256. Returns 1, or 0 when memory is exhausted or symbols is out of range. The
  // model stays valid while limit + increment stays at or below 65536.
  int Create(uint32_t symbols, uint32_t incrementStep, uint32_t totalLimit, uint32_t isAdaptive);
  void Destroy();
  void Reset();
  // The symbol s with cum(s) <= target < cum(s) + frequency(s); target < total.
  uint32_t Find(uint32_t target, uint32_t* cumulative) const;
  void Update(uint32_t symbol);
};

class RangeDecoder {
 public:
  static constexpr uint32_t kContexts = 4;
  static constexpr uint32_t kMaxBlockBytes = 32767;

  int Create(PackedInput* input, DecodeSink* sink);
  void Destroy();

  // Decodes count bytes with contexts (1..4) interleaved models: the first (count / contexts) x
  // contexts bytes are range-coded with model i mod contexts, the rest are raw 8-bit values. The
  // four start bytes are read even for count 0. Returns 1, or 0 after setting error 9964.
  int DecodeBlock(uint32_t contexts, uint8_t* destination, uint32_t count);

  // One symbol; -1 (after setting error 9964) when the code lies outside the model.
  int DecodeSymbol(FrequencyModel& model);

  FrequencyModel models[kContexts];

 private:
  PackedInput* input_ = nullptr;
  DecodeSink* sink_ = nullptr;
  uint32_t low_ = 0;
  uint32_t range_ = 0;
  uint32_t code_ = 0;
};
