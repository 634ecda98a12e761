// The range decoder of multimedia blocks: a carry-less range coder (TOP = 2^24, BOTTOM = 2^16)
// with adaptive order-0 frequency models, one per interleaved context.
#pragma once

#include <stdint.h>

#include "codec/decode_sink.h"
#include "codec/packed_input.h"

struct FrequencyModel {
  uint32_t* frequencies = nullptr;
  uint32_t total = 0;
  uint32_t increment = 0;
  uint32_t limit = 0;
  uint32_t adaptive = 0;
  // Sums of the frequencies below the half, 5/22 and 2/3 points. Exact until the first halving,
  // estimates after it: they only choose where the symbol search starts.
  uint32_t sumBelowHalf = 0;
  uint32_t sumBelow522 = 0;
  uint32_t sumBelowTwoThirds = 0;
  uint32_t cachedSymbol = 0;
  uint32_t cachedCumulative = 0;  // always exact: sum of the frequencies below cachedSymbol
  uint32_t symbolCount = 0;
  uint32_t halfPoint = 0;
  uint32_t thirdPoint = 0;
  uint32_t point522 = 0;
  uint32_t twoThirdsPoint = 0;

  // Returns 1, or 0 when memory is exhausted. The model stays valid while limit + increment
  // stays at or below 65536.
  int Create(uint32_t symbols, uint32_t incrementStep, uint32_t totalLimit, uint32_t isAdaptive);
  void Destroy();
  void Reset();
  // The symbol s with cum(s) <= target < cum(s) + frequency(s); target < total.
  uint32_t Find(uint32_t target, uint32_t* cumulative);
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
