/*
 * Replaces values with the difference from an earlier value, and from time to time switches to the
 * distance that lately gave the fewest distinct differences. The bank holds four byte filters, one
 * per interleaved channel, and one word filter, and runs them in place over a buffer. BlockFilter
 * resets its filters on every call, while ApplyFile carries on from the state that InitFile or the
 * previous call left.
 */
#include "writer/delta_filter_encoder.h"

#include <string.h>

void ByteDeltaEncoder::Reset(uint32_t initialPredictor, uint32_t mask) {
  memset(seen, 0, sizeof(seen));
  memset(history, 0, sizeof(history));
  predictor = initialPredictor;
  periodMask = mask;
  counter = 0;
}

uint8_t ByteDeltaEncoder::Encode(uint8_t v) {
  uint8_t x = predictor == 0 ? v : (uint8_t)(history[predictor - 1] - v);
  seen[0][v] = 1;
  // All candidates are scored on every value, not just the active one, and before the history
  // shifts, so that history[k - 1] is still the byte k places back. Differences wrap modulo 256.
  for (int k = 1; k <= 4; ++k) seen[k][(uint8_t)(history[k - 1] - v)] = 1;
  history[3] = history[2];
  history[2] = history[1];
  history[1] = history[0];
  history[0] = v;
  if ((counter & periodMask) == periodMask) {
    uint32_t best = 0, bestCount = 0xFFFFFFFFu;
    for (uint32_t k = 0; k < 5; ++k) {
      uint32_t nz = 0;
      for (int i = 0; i < 256; ++i) nz += seen[k][i];
      if (nz < bestCount) {
        bestCount = nz;
        // The strict comparison lets the lower index win a tie; the decoder must break ties the
        // same way.
        best = k;
      }
    }
    // The counter is not reset, so with a stable winner evaluations fall at counter 255, 511,
    // 1023, 2047 and 4095, then every 4096 values.
    periodMask = best == predictor ? ((2 * periodMask + 1) & 0xFFF) : 0x1FF;
    predictor = best;
    memset(seen, 0, sizeof(seen));
  }
  counter++;
  return x;
}

void WordDeltaEncoder::Reset(uint32_t initialPredictor) {
  memset(highSeen, 0, sizeof(highSeen));
  memset(lowSeen, 0, sizeof(lowSeen));
  memset(history, 0, sizeof(history));
  predictor = initialPredictor;
  counter = 0;
}

uint16_t WordDeltaEncoder::Encode(uint16_t v) {
  // Predictors from 3 up pass the value through until the first evaluation, which can only pick
  // 0..2.
  uint16_t x = predictor < 3 ? (uint16_t)(history[predictor] - v) : v;
  for (int k = 0; k < 3; ++k) {
    uint16_t r = (uint16_t)(history[k] - v);
    highSeen[k][r >> 8] = 1;
    lowSeen[k][r & 255] = 1;
  }
  history[2] = history[1];
  history[1] = history[0];
  history[0] = v;
  if ((counter & 255) == 255) {
    uint32_t best = 0, bestCount = 0xFFFFFFFFu;
    for (uint32_t k = 0; k < 3; ++k) {
      uint32_t d = 0;
      for (int i = 0; i < 256; ++i) d += highSeen[k][i] + lowSeen[k][i];
      if (d < bestCount) {
        bestCount = d;
        best = k;
      }
    }
    predictor = best;
    memset(highSeen, 0, sizeof(highSeen));
    memset(lowSeen, 0, sizeof(lowSeen));
  }
  counter++;
  return x;
}

void DeltaEncoderBank::ApplyBytes(uint8_t* buffer, size_t n, uint32_t c) {
  // c must be 1..4: it divides here and indexes the four byte filters. With n = 10 and c = 3, nine
  // bytes are filtered and the last stays.
  size_t full = (n / c) * c;
  for (size_t i = 0; i < full; i += c)
    for (uint32_t k = 0; k < c; ++k) buffer[i + k] = bytes[k].Encode(buffer[i + k]);
}

void DeltaEncoderBank::ApplyWords(uint8_t* buffer, size_t n) {
  for (size_t i = 0; i + 1 < n; i += 2) {
    uint16_t v = (uint16_t)(buffer[i] | (buffer[i + 1] << 8));
    uint16_t x = word.Encode(v);
    buffer[i] = (uint8_t)x;
    buffer[i + 1] = (uint8_t)(x >> 8);
  }
}

void DeltaEncoderBank::BlockFilter(uint32_t width, uint32_t initialPredictor,
                                   uint32_t channelCount, uint8_t* buffer, size_t n) {
  if (width == 0) {
    for (int k = 0; k < 4; ++k) bytes[k].Reset(initialPredictor);
    ApplyBytes(buffer, n, channelCount);
  } else {
    word.Reset(initialPredictor);
    ApplyWords(buffer, n);
  }
}

void DeltaEncoderBank::InitFile(uint32_t filterType, uint32_t channelCount) {
  type = filterType;
  channels = channelCount;
  if (type == 0)
    for (int k = 0; k < 4; ++k) bytes[k].Reset(0);
  else if (type == 1)
    word.Reset(0);
}

// Channel numbering restarts with each call, so data passed in parts must be cut at multiples of
// the channel count, or of two bytes for words. Other types leave the buffer unchanged.
void DeltaEncoderBank::ApplyFile(uint8_t* buffer, size_t n) {
  if (type == 1) ApplyWords(buffer, n);
  else if (type == 0 && channels >= 1 && channels <= 4) ApplyBytes(buffer, n, channels);
}
