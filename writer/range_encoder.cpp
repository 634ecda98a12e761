/*
 * Codes bytes with adaptive frequency counts and predicts what that coding will cost. For each
 * byte, EncodeBlockBytes takes the interval from the context's BlockModel, passes it to
 * RangeEncoder, and only then updates the model, so a decoder can follow with the same counts.
 * EstimateBlockBits replays the same count changes without producing output, so the two must
 * change together.
 */
#include "writer/range_encoder.h"

#include <math.h>

#include <vector>

void BlockModel::Reset() {
  for (int i = 0; i < 256; ++i) freq[i] = 1;
  for (int g = 0; g < 16; ++g) groupSum[g] = 16;
  total = 256;
}

uint32_t BlockModel::Cumulative(uint32_t sym) const {
  // Whole groups first, then single counts: symbol 37 adds groupSum[0..1] and freq[32..36].
  uint32_t g = sym >> 4, cum = 0;
  for (uint32_t i = 0; i < g; ++i) cum += groupSum[i];
  for (uint32_t i = g << 4; i < sym; ++i) cum += freq[i];
  return cum;
}

void BlockModel::Update(uint32_t sym) {
  freq[sym] += kIncrement;
  groupSum[sym >> 4] += kIncrement;
  total += kIncrement;
  if (total > kLimit) {
    total = 0;
    for (int g = 0; g < 16; ++g) {
      uint32_t s = 0;
      for (int i = g * 16; i < g * 16 + 16; ++i) {
        // Rounds up, so a count of 1 stays 1 and no symbol ever gets an empty interval. The sums
        // are rebuilt because rounding keeps them from being exactly halved.
        freq[i] -= freq[i] / 2;
        s += freq[i];
      }
      groupSum[g] = s;
      total += s;
    }
  }
}

void RangeEncoder::Encode(uint32_t cum, uint32_t freq, uint32_t total) {
  const uint32_t kTop = 1u << 24, kBottom = 1u << 16;
  // The loop below leaves range_ at 65536 or more and totals stay within 4096, so r is at least
  // 16.
  uint32_t r = range_ / total;
  low_ += r * cum;
  range_ = r * freq;
  for (;;) {
    if ((low_ ^ (low_ + range_)) >= kTop) {
      if (range_ >= kBottom) break;
      // Cuts the range at the next 64 KiB boundary so no carry can reach bytes already written:
      // low_ 0x12FFFFF0 with range_ 0x100 keeps only 0x10.
      range_ = (0u - low_) & (kBottom - 1);
    }
    out_.WriteByte((uint8_t)(low_ >> 24));
    low_ <<= 8;
    range_ <<= 8;
  }
}

void RangeEncoder::Finish() {
  for (int i = 0; i < 4; ++i) {
    out_.WriteByte((uint8_t)(low_ >> 24));
    low_ <<= 8;
  }
}

void EncodeBlockBytes(BitWriter& bw, const uint8_t* data, uint32_t n, uint32_t contexts) {
  BlockModel models[4];
  for (uint32_t c = 0; c < contexts; ++c) models[c].Reset();
  RangeEncoder rc(bw);
  rc.Start();
  // contexts must be 1 to 4, the size of models. With n = 10 and contexts = 4, eight bytes are
  // coded and two go raw.
  uint32_t full = (n / contexts) * contexts;
  for (uint32_t i = 0; i < full; ++i) {
    BlockModel& m = models[i % contexts];
    uint32_t s = data[i];
    rc.Encode(m.Cumulative(s), m.freq[s], m.total);
    m.Update(s);
  }
  rc.Finish();
  for (uint32_t i = full; i < n; ++i) bw.WriteByte(data[i]);
}

namespace {
// log2 of 1..8192 in fixed tables would do; a lazily built float table is simpler.
struct Log2Table {
  float v[65536 / 8 + 8];
  Log2Table() {
    v[0] = 0;
    for (size_t i = 1; i < sizeof(v) / sizeof(v[0]); ++i) v[i] = (float)log2((double)i);
  }
};
const Log2Table& Logs() {
  static Log2Table t;
  return t;
}
}  // namespace

double EstimateBlockBits(const uint8_t* data, uint32_t n, uint32_t contexts) {
  const float* lg = Logs().v;
  // Counts only: no cumulative sums needed for the ideal length -log2(f / total).
  uint32_t freq[4][256];
  uint32_t total[4];
  for (uint32_t c = 0; c < contexts; ++c) {
    for (int i = 0; i < 256; ++i) freq[c][i] = 1;
    total[c] = 256;
  }
  double bits = 32;
  uint32_t full = (n / contexts) * contexts;
  uint32_t c = 0;
  for (uint32_t i = 0; i < full; ++i) {
    uint32_t s = data[i];
    // A fresh model charges 8 bits for a byte, log2(256 / 1); repeating it at once costs log2(264
    // / 9), about 4.9.
    bits += lg[total[c]] - lg[freq[c][s]];
    // The 8 here and the 4096 below must match kIncrement and kLimit, or the estimate drifts from
    // the real coder.
    freq[c][s] += 8;
    total[c] += 8;
    if (total[c] > 4096) {
      uint32_t t = 0;
      for (int k = 0; k < 256; ++k) {
        freq[c][k] -= freq[c][k] / 2;
        t += freq[c][k];
      }
      total[c] = t;
    }
    if (++c == contexts) c = 0;
  }
  bits += 8.0 * (n - full);
  return bits;
}
