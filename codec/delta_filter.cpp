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

// The evaluation at the end of a period: the predictor whose residuals were the fewest distinct
// values wins (the lowest on a tie).
static void EvaluateBytes(ByteDeltaFilter& f) {
  uint32_t best = 0, bestCount = Distinct(f.counts[0]);
  for (uint32_t k = 1; k < ByteDeltaFilter::kPredictors; ++k) {
    uint32_t d = Distinct(f.counts[k]);
    if (d < bestCount) best = k, bestCount = d;
  }
  // A predictor that keeps winning is checked less and less often (up to every 4096 values).
  f.periodMask = best == f.predictor ? ((2 * f.periodMask + 1) & 0xFFF) : 0x1FF;
  f.predictor = best;
  memset(f.counts, 0, sizeof(f.counts));
}

// One value without the period check; h holds the history (h[0] the last output byte).
static inline uint8_t ByteStep(ByteDeltaFilter& f, uint8_t* h, uint32_t predictor, uint8_t x) {
  uint8_t v = predictor == 0 ? x : (uint8_t)(h[predictor - 1] - x);
  f.counts[0][v]++;
  f.counts[1][(uint8_t)(h[0] - v)]++;
  f.counts[2][(uint8_t)(h[1] - v)]++;
  f.counts[3][(uint8_t)(h[2] - v)]++;
  f.counts[4][(uint8_t)(h[3] - v)]++;
  h[3] = h[2];
  h[2] = h[1];
  h[1] = h[0];
  h[0] = v;
  return v;
}

uint8_t ByteDeltaFilter::Decode(uint8_t x) {
  uint8_t v = ByteStep(*this, history, predictor, x);
  if ((counter & periodMask) == periodMask) EvaluateBytes(*this);
  counter++;
  return v;
}

#if !defined(__OPTIMIZE_SIZE__)
// n values of one filter, stride bytes apart, in runs that end at an evaluation: within a run
// the predictor is fixed and the history stays in locals. The period masks are all of the form
// 2^k - 1, so the run from counter c ends at c | mask.
static void RunBytes(ByteDeltaFilter& f, uint8_t* p, uint32_t n, uint32_t stride) {
  uint8_t h[4] = {f.history[0], f.history[1], f.history[2], f.history[3]};
  while (n > 0) {
    uint32_t run = (f.counter | f.periodMask) - f.counter + 1;
    const bool evaluate = run <= n;
    if (!evaluate) run = n;
    const uint32_t predictor = f.predictor;
    for (uint32_t i = 0; i < run; ++i, p += stride) *p = ByteStep(f, h, predictor, *p);
    f.counter += run;
    n -= run;
    if (evaluate) EvaluateBytes(f);
  }
  memcpy(f.history, h, 4);
}
#endif

void WordDeltaFilter::Reset(uint32_t initialPredictor, uint32_t mask) {
  memset(highCounts, 0, sizeof(highCounts));
  memset(lowCounts, 0, sizeof(lowCounts));
  memset(history, 0, sizeof(history));
  predictor = initialPredictor;
  periodMask = mask;
  counter = 0;
}

static void EvaluateWords(WordDeltaFilter& f) {
  uint32_t best = 0, bestCount = ~0u;
  for (uint32_t k = 0; k < WordDeltaFilter::kPredictors; ++k) {
    uint32_t d = Distinct(f.highCounts[k]) + Distinct(f.lowCounts[k]);
    if (d < bestCount) best = k, bestCount = d;
  }
  f.predictor = best;
  memset(f.highCounts, 0, sizeof(f.highCounts));
  memset(f.lowCounts, 0, sizeof(f.lowCounts));
}

static inline uint16_t WordStep(WordDeltaFilter& f, uint16_t* h, uint32_t predictor, uint16_t x) {
  uint16_t v = predictor < WordDeltaFilter::kPredictors ? (uint16_t)(h[predictor] - x) : x;
  for (uint32_t k = 0; k < WordDeltaFilter::kPredictors; ++k) {
    uint16_t r = (uint16_t)(h[k] - v);
    f.highCounts[k][r >> 8]++;
    f.lowCounts[k][r & 255]++;
  }
  h[2] = h[1];
  h[1] = h[0];
  h[0] = v;
  return v;
}

uint16_t WordDeltaFilter::Decode(uint16_t x) {
  uint16_t v = WordStep(*this, history, predictor, x);
  if ((counter & periodMask) == periodMask) EvaluateWords(*this);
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

#if defined(__OPTIMIZE_SIZE__)
// Size-optimised builds (the stubs): one value at a time.
void DeltaFilterBank::ApplyBytes(uint8_t* buffer, uint32_t n, uint32_t channelCount) {
  uint32_t full = n / channelCount * channelCount;
  for (uint32_t i = 0; i < full; i += channelCount)
    for (uint32_t c = 0; c < channelCount; ++c) buffer[i + c] = bytes[c].Decode(buffer[i + c]);
}

void DeltaFilterBank::ApplyWords(uint8_t* buffer, uint32_t n) {
  for (uint32_t i = 0; i + 1 < n; i += 2) {
    uint16_t v = word.Decode((uint16_t)(buffer[i] | (buffer[i + 1] << 8)));
    buffer[i] = (uint8_t)v;
    buffer[i + 1] = (uint8_t)(v >> 8);
  }
}
#else
// The filters keep period masks of the form 2^k - 1 (255 from Reset, then up to 4095); the runs
// below rely on it and fall back to one value at a time for any other mask.
static bool RunnableMask(uint32_t mask) { return (mask & (mask + 1)) == 0; }

void DeltaFilterBank::ApplyBytes(uint8_t* buffer, uint32_t n, uint32_t channelCount) {
  const uint32_t values = n / channelCount;
  for (uint32_t c = 0; c < channelCount; ++c) {
    // The channels' filters are independent, so each runs over its own bytes in turn.
    ByteDeltaFilter& f = bytes[c];
    if (RunnableMask(f.periodMask)) {
      RunBytes(f, buffer + c, values, channelCount);
    } else {
      for (uint32_t i = 0; i < values; ++i)
        buffer[i * channelCount + c] = f.Decode(buffer[i * channelCount + c]);
    }
  }
}

void DeltaFilterBank::ApplyWords(uint8_t* buffer, uint32_t n) {
  WordDeltaFilter& f = word;
  uint32_t values = n / 2;
  if (!RunnableMask(f.periodMask)) {
    for (uint32_t i = 0; i < values; ++i) {
      uint16_t v = f.Decode((uint16_t)(buffer[2 * i] | (buffer[2 * i + 1] << 8)));
      buffer[2 * i] = (uint8_t)v;
      buffer[2 * i + 1] = (uint8_t)(v >> 8);
    }
    return;
  }
  uint16_t h[3] = {f.history[0], f.history[1], f.history[2]};
  uint8_t* p = buffer;
  while (values > 0) {
    uint32_t run = (f.counter | f.periodMask) - f.counter + 1;
    const bool evaluate = run <= values;
    if (!evaluate) run = values;
    const uint32_t predictor = f.predictor;
    for (uint32_t i = 0; i < run; ++i, p += 2) {
      uint16_t v = WordStep(f, h, predictor, (uint16_t)(p[0] | (p[1] << 8)));
      p[0] = (uint8_t)v;
      p[1] = (uint8_t)(v >> 8);
    }
    f.counter += run;
    values -= run;
    if (evaluate) EvaluateWords(f);
  }
  memcpy(f.history, h, sizeof(h));
}
#endif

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
