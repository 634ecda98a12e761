#include "codec/delta_filter.h"

#include <string.h>

#include "codec/decode_paths.h"

namespace {

// Number of residual values that occurred in one count table (the sample codec's filter).
uint32_t Distinct(const uint16_t* counts) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < 256; ++i) n += counts[i] != 0;
  return n;
}

// Number of residual values marked in one table of 0/1 flags.
uint32_t Distinct(const uint8_t* seen) {
  uint32_t n = 0;
  for (uint32_t i = 0; i < 256; ++i) n += seen[i];
  return n;
}

}  // namespace

void ByteDeltaFilter::Reset(uint32_t initialPredictor, uint32_t mask) {
  memset(seen, 0, sizeof(seen));
  memset(history, 0, sizeof(history));
  predictor = initialPredictor;
  periodMask = mask;
  counter = 0;
}

// The evaluation at the end of a period: the predictor whose residuals were the fewest distinct
// values wins (the lowest on a tie).
static void EvaluateBytes(ByteDeltaFilter& f) {
  uint32_t best = 0, bestCount = Distinct(f.seen[0]);
  for (uint32_t k = 1; k < ByteDeltaFilter::kPredictors; ++k) {
    uint32_t d = Distinct(f.seen[k]);
    if (d < bestCount) best = k, bestCount = d;
  }
  // A predictor that keeps winning is checked less and less often (up to every 4096 values).
  f.periodMask = best == f.predictor ? ((2 * f.periodMask + 1) & 0xFFF) : 0x1FF;
  f.predictor = best;
  memset(f.seen, 0, sizeof(f.seen));
}

// Marks the residual each predictor would have left for output value v; h[0] is the last output
// byte before v.
static inline void MarkBytes(ByteDeltaFilter& f, uint8_t h0, uint8_t h1, uint8_t h2, uint8_t h3,
                             uint8_t v) {
  f.seen[0][v] = 1;
  f.seen[1][(uint8_t)(h0 - v)] = 1;
  f.seen[2][(uint8_t)(h1 - v)] = 1;
  f.seen[3][(uint8_t)(h2 - v)] = 1;
  f.seen[4][(uint8_t)(h3 - v)] = 1;
}

uint8_t ByteDeltaFilter::Decode(uint8_t x) {
  uint8_t* h = history;
  uint8_t v = predictor == 0 ? x : (uint8_t)(h[predictor - 1] - x);
  MarkBytes(*this, h[0], h[1], h[2], h[3], v);
  h[3] = h[2];
  h[2] = h[1];
  h[1] = h[0];
  h[0] = v;
  if ((counter & periodMask) == periodMask) EvaluateBytes(*this);
  counter++;
  return v;
}

#if !defined(ORX_COMPACT_DECODE)
// n values stride bytes apart with predictor P fixed, the history in registers.
template <uint32_t P>
static void RunBytesWith(ByteDeltaFilter& f, uint8_t* h, uint8_t* p, uint32_t n,
                         uint32_t stride) {
  uint8_t h0 = h[0], h1 = h[1], h2 = h[2], h3 = h[3];
  for (uint32_t i = 0; i < n; ++i, p += stride) {
    const uint8_t x = *p;
    const uint8_t v = P == 0   ? x
                      : P == 1 ? (uint8_t)(h0 - x)
                      : P == 2 ? (uint8_t)(h1 - x)
                      : P == 3 ? (uint8_t)(h2 - x)
                               : (uint8_t)(h3 - x);
    MarkBytes(f, h0, h1, h2, h3, v);
    h3 = h2;
    h2 = h1;
    h1 = h0;
    h0 = v;
    *p = v;
  }
  h[0] = h0;
  h[1] = h1;
  h[2] = h2;
  h[3] = h3;
}

// n values of one filter, stride bytes apart, in runs that end at an evaluation: within a run
// the predictor is fixed. The period masks are all of the form 2^k - 1, so the run from counter
// c ends at c | mask.
static void RunBytes(ByteDeltaFilter& f, uint8_t* p, uint32_t n, uint32_t stride) {
  uint8_t* h = f.history;
  while (n > 0) {
    uint32_t run = (f.counter | f.periodMask) - f.counter + 1;
    const bool evaluate = run <= n;
    if (!evaluate) run = n;
    switch (f.predictor) {
      case 0: RunBytesWith<0>(f, h, p, run, stride); break;
      case 1: RunBytesWith<1>(f, h, p, run, stride); break;
      case 2: RunBytesWith<2>(f, h, p, run, stride); break;
      case 3: RunBytesWith<3>(f, h, p, run, stride); break;
      default: RunBytesWith<4>(f, h, p, run, stride); break;
    }
    p += (size_t)run * stride;
    f.counter += run;
    n -= run;
    if (evaluate) EvaluateBytes(f);
  }
}
#endif

void WordDeltaFilter::Reset(uint32_t initialPredictor, uint32_t mask) {
  memset(highSeen, 0, sizeof(highSeen));
  memset(lowSeen, 0, sizeof(lowSeen));
  memset(history, 0, sizeof(history));
  predictor = initialPredictor;
  periodMask = mask;
  counter = 0;
}

static void EvaluateWords(WordDeltaFilter& f) {
  uint32_t best = 0, bestCount = ~0u;
  for (uint32_t k = 0; k < WordDeltaFilter::kPredictors; ++k) {
    uint32_t d = Distinct(f.highSeen[k]) + Distinct(f.lowSeen[k]);
    if (d < bestCount) best = k, bestCount = d;
  }
  f.predictor = best;
  memset(f.highSeen, 0, sizeof(f.highSeen));
  memset(f.lowSeen, 0, sizeof(f.lowSeen));
}

// Marks the residual each predictor would have left for output value v, by its high and low
// byte; h0 is the last output value before v.
static inline void MarkWords(WordDeltaFilter& f, uint16_t h0, uint16_t h1, uint16_t h2,
                             uint16_t v) {
  const uint16_t r0 = (uint16_t)(h0 - v), r1 = (uint16_t)(h1 - v), r2 = (uint16_t)(h2 - v);
  f.highSeen[0][r0 >> 8] = 1;
  f.lowSeen[0][r0 & 255] = 1;
  f.highSeen[1][r1 >> 8] = 1;
  f.lowSeen[1][r1 & 255] = 1;
  f.highSeen[2][r2 >> 8] = 1;
  f.lowSeen[2][r2 & 255] = 1;
}
static_assert(WordDeltaFilter::kPredictors == 3, "MarkWords marks three predictors");

static inline uint16_t WordStep(WordDeltaFilter& f, uint16_t* h, uint32_t predictor, uint16_t x) {
  uint16_t v = predictor < WordDeltaFilter::kPredictors ? (uint16_t)(h[predictor] - x) : x;
  MarkWords(f, h[0], h[1], h[2], v);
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

void SampleByteFilter::Predictions(uint8_t p[kPredictors]) const {
  int h0 = history[0], h1 = history[1], h2 = history[2], h3 = history[3];
  p[0] = 0;
  p[1] = (uint8_t)h0;
  p[2] = (uint8_t)(2 * h0 - h1);
  p[3] = (uint8_t)(3 * h0 - 3 * h1 + h2);
  // Computed as a signed integer on the unsigned byte values; the shift is arithmetic.
  int sum = 4 * h0 - 3 * h1 + h2;
  p[4] = (uint8_t)(sum >= 0 ? sum >> 1 : -((-sum + 1) >> 1));
  p[5] = (uint8_t)(4 * h0 + 6 * h1 - 4 * h2 + h3);
}

uint8_t SampleByteFilter::Prediction() const {
  uint8_t p[kPredictors];
  Predictions(p);
  return p[predictor < kPredictors ? predictor : 0];
}

uint8_t SampleByteFilter::Decode(uint8_t x) {
  uint8_t p[kPredictors];
  Predictions(p);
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

#if defined(ORX_COMPACT_DECODE)
// The compact paths: one value at a time.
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

// n little-endian values with predictor P fixed (3: none), the history in registers.
template <uint32_t P>
static void RunWordsWith(WordDeltaFilter& f, uint8_t* p, uint32_t n) {
  uint16_t h0 = f.history[0], h1 = f.history[1], h2 = f.history[2];
  for (uint32_t i = 0; i < n; ++i, p += 2) {
    const uint16_t x = (uint16_t)(p[0] | (p[1] << 8));
    const uint16_t v = P == 0   ? (uint16_t)(h0 - x)
                       : P == 1 ? (uint16_t)(h1 - x)
                       : P == 2 ? (uint16_t)(h2 - x)
                                : x;
    MarkWords(f, h0, h1, h2, v);
    h2 = h1;
    h1 = h0;
    h0 = v;
    p[0] = (uint8_t)v;
    p[1] = (uint8_t)(v >> 8);
  }
  f.history[0] = h0;
  f.history[1] = h1;
  f.history[2] = h2;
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
  uint8_t* p = buffer;
  while (values > 0) {
    uint32_t run = (f.counter | f.periodMask) - f.counter + 1;
    const bool evaluate = run <= values;
    if (!evaluate) run = values;
    switch (f.predictor) {
      case 0: RunWordsWith<0>(f, p, run); break;
      case 1: RunWordsWith<1>(f, p, run); break;
      case 2: RunWordsWith<2>(f, p, run); break;
      default: RunWordsWith<3>(f, p, run); break;  // 3..7: no prediction
    }
    p += 2 * (size_t)run;
    f.counter += run;
    values -= run;
    if (evaluate) EvaluateWords(f);
  }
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

uint32_t DeltaFilterBank::FileGroup() const {
  if (type == 1) return 2;
  return type == 0 && channels >= 1 && channels <= 4 ? channels : 0;
}

void DeltaFilterBank::ApplyFile(uint8_t* buffer, uint32_t n) {
  if (type == 1)
    ApplyWords(buffer, n);
  else if (FileGroup() != 0)
    ApplyBytes(buffer, n, channels);
}
