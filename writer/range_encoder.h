// Range encoder of multimedia blocks: the carry-less range coder (TOP = 2^24, BOTTOM = 2^16)
// with adaptive order-0 models, one per interleaved context, mirroring the decoder exactly.
//
// Model: 256 counts starting at 1 (total 256); each coded symbol adds 8; when the total passes
// 4096 every count f becomes f - f/2. A block of n bytes with c contexts codes the first
// (n / c) x c bytes with model i mod c, then the last n mod c bytes go as raw 8-bit values. The
// coder's output (its normalisation bytes, then four bytes of low at the end) precedes them.
#pragma once

#include <stdint.h>

#include "writer/bit_writer.h"

struct BlockModel {
  static constexpr uint32_t kIncrement = 8;
  static constexpr uint32_t kLimit = 4096;
  uint32_t freq[256];
  uint32_t groupSum[16];  // sums of 16 consecutive counts, for a quick cumulative count
  uint32_t total;

  void Reset();
  uint32_t Cumulative(uint32_t sym) const;
  void Update(uint32_t sym);
};

class RangeEncoder {
 public:
  explicit RangeEncoder(BitWriter& out) : out_(out) {}
  void Start() { low_ = 0; range_ = 0xFFFFFFFFu; }
  void Encode(uint32_t cum, uint32_t freq, uint32_t total);
  void Finish();  // four bytes of low

 private:
  BitWriter& out_;
  uint32_t low_ = 0;
  uint32_t range_ = 0xFFFFFFFFu;
};

// Writes the range-coded part and the raw tail of one block (not its header).
void EncodeBlockBytes(BitWriter& bw, const uint8_t* data, uint32_t n, uint32_t contexts);

// Estimated size in bits of EncodeBlockBytes for the same bytes (the ideal code length under the
// adaptive models, plus the coder's four final bytes and the raw tail).
double EstimateBlockBits(const uint8_t* data, uint32_t n, uint32_t contexts);
