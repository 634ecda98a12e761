#include "codec/delta_filter.h"

#include <string.h>

namespace {

// Number of residual values that occurred in one count table.
uint32_t Distinct(const uint16_t* counts) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < 256; ++i) n += counts[i] != 0;
  return n;
}

}  // namespace

// The longest period is 4096 values (mask 0xFFF), so a count never passes 4096.
static_assert(0xFFF + 1 <= 0xFFFF, "16-bit counts hold a whole period");

void ByteDeltaFilter::Reset(uint32_t initialPredictor, uint32_t mask) {
  memset(counts, 0, sizeof(counts));
  memset(history, 0, sizeof(history));
  predictor = initialPredictor;
  periodMask = mask;
  counter = 0;
}

uint8_t ByteDeltaFilter::Decode(uint8_t x) {
  uint8_t v = predictor == 0 ? x : (uint8_t)(history[predictor - 1] - x);
  counts[0][v]++;
  counts[1][(uint8_t)(history[0] - v)]++;
  counts[2][(uint8_t)(history[1] - v)]++;
  counts[3][(uint8_t)(history[2] - v)]++;
  counts[4][(uint8_t)(history[3] - v)]++;
  history[3] = history[2];
  history[2] = history[1];
  history[1] = history[0];
  history[0] = v;
  if ((counter & periodMask) == periodMask) {
    uint32_t best = 0, bestCount = Distinct(counts[0]);
    for (uint32_t k = 1; k < kPredictors; ++k) {
      uint32_t d = Distinct(counts[k]);
      if (d < bestCount) best = k, bestCount = d;
    }
    // A predictor that keeps winning is checked less and less often (up to every 4096 values).
    periodMask = best == predictor ? ((2 * periodMask + 1) & 0xFFF) : 0x1FF;
    predictor = best;
    memset(counts, 0, sizeof(counts));
  }
  counter++;
  return v;
}

void WordDeltaFilter::Reset(uint32_t initialPredictor, uint32_t mask) {
  memset(highCounts, 0, sizeof(highCounts));
  memset(lowCounts, 0, sizeof(lowCounts));
  memset(history, 0, sizeof(history));
  predictor = initialPredictor;
  periodMask = mask;
  counter = 0;
}

uint16_t WordDeltaFilter::Decode(uint16_t x) {
  uint16_t v = predictor < kPredictors ? (uint16_t)(history[predictor] - x) : x;
  for (uint32_t k = 0; k < kPredictors; ++k) {
    uint16_t r = (uint16_t)(history[k] - v);
    highCounts[k][r >> 8]++;
    lowCounts[k][r & 255]++;
  }
  history[2] = history[1];
  history[1] = history[0];
  history[0] = v;
  if ((counter & periodMask) == periodMask) {
    uint32_t best = 0, bestCount = ~0u;
    for (uint32_t k = 0; k < kPredictors; ++k) {
      uint32_t d = Distinct(highCounts[k]) + Distinct(lowCounts[k]);
      if (d < bestCount) best = k, bestCount = d;
    }
    predictor = best;
    memset(highCounts, 0, sizeof(highCounts));
    memset(lowCounts, 0, sizeof(lowCounts));
  }
  counter++;
  return v;
}

void SampleByteFilter::Reset(uint32_t initialPredictor, uint32_t mask) {
  memset(counts, 0, sizeof(counts));
  memset(history, 0, sizeof(history));
  predictor = initialPredictor;
  periodMask = mask;
  counter = 0;
}

uint8_t SampleByteFilter::Decode(uint8_t x) {
  int h0 = history[0], h1 = history[1], h2 = history[2], h3 = history[3];
  uint8_t p[kPredictors];
  p[0] = 0;
  p[1] = (uint8_t)h0;
  p[2] = (uint8_t)(2 * h0 - h1);
  p[3] = (uint8_t)(3 * h0 - 3 * h1 + h2);
  // Computed as a signed integer on the unsigned byte values; the shift is arithmetic.
  int sum = 4 * h0 - 3 * h1 + h2;
  p[4] = (uint8_t)(sum >= 0 ? sum >> 1 : -((-sum + 1) >> 1));
  p[5] = (uint8_t)(4 * h0 + 6 * h1 - 4 * h2 + h3);
  uint8_t v = predictor == 0 ? x : (uint8_t)(p[predictor < kPredictors ? predictor : 0] - x);
  counts[0][v]++;
  for (uint32_t k = 1; k < kPredictors; ++k) counts[k][(uint8_t)(p[k] - v)]++;
  history[3] = history[2];
  history[2] = history[1];
  history[1] = history[0];
  history[0] = v;
  if ((counter & periodMask) == periodMask) {
    uint32_t best = 0, bestCount = Distinct(counts[0]);
    for (uint32_t k = 1; k < kPredictors; ++k) {
      uint32_t d = Distinct(counts[k]);
      if (d < bestCount) best = k, bestCount = d;
    }
    predictor = best;
    memset(counts, 0, sizeof(counts));
  }
  counter++;
  return v;
}

void DeltaFilterBank::ApplyBytes(uint8_t* buffer, uint32_t n, uint32_t channelCount) {
  if (channelCount == 1) {
    for (uint32_t i = 0; i < n; ++i) buffer[i] = bytes[0].Decode(buffer[i]);
    return;
  }
  uint32_t full = n / channelCount * channelCount;
  for (uint32_t i = 0; i < full; i += channelCount)
    for (uint32_t c = 0; c < channelCount; ++c) buffer[i + c] = bytes[c].Decode(buffer[i + c]);
}

void DeltaFilterBank::ApplyWords(uint8_t* buffer, uint32_t n) {
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    uint16_t x = (uint16_t)(buffer[i] | (buffer[i + 1] << 8));
    uint16_t v = word.Decode(x);
    buffer[i] = (uint8_t)v;
    buffer[i + 1] = (uint8_t)(v >> 8);
  }
}

void DeltaFilterBank::BlockFilter(uint32_t width, uint32_t initialPredictor, uint32_t channelCount,
                                  uint8_t* buffer, uint32_t n) {
  if (width == 0) {
    for (uint32_t c = 0; c < 4; ++c) bytes[c].Reset(initialPredictor, 255);
    ApplyBytes(buffer, n, channelCount);
  } else {
    word.Reset(initialPredictor, 255);
    ApplyWords(buffer, n);
  }
}

void DeltaFilterBank::InitFile(uint32_t filterType, uint32_t channelCount) {
  type = filterType;
  channels = channelCount;
  if (filterType == 0) {
    for (uint32_t c = 0; c < 4; ++c) bytes[c].Reset(0, 255);
  } else if (filterType == 1) {
    word.Reset(0, 255);
  }
}

void DeltaFilterBank::ApplyFile(uint8_t* buffer, uint32_t n) {
  if (type == 1)
    ApplyWords(buffer, n);
  else if (type == 0 && channels >= 1 && channels <= 4)
    ApplyBytes(buffer, n, channels);
}
