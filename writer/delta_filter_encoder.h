// Forward side of the adaptive delta filters: turns values into residuals (residual = prediction
// - value) while keeping exactly the statistics the decoder keeps over the same values, so both
// switch predictors at the same moments. See the decoder's filters for the rules; in short:
//  - bytes: predictor 0 = none, k = 1..4 = the byte k places back; evaluation when
//    (counter & mask) == mask, mask starts at 255, doubles (to 4095) while the winner stays and
//    drops to 511 when it changes; the winner has the fewest distinct residuals.
//  - words (16-bit little-endian): predictor 0..2 = the value 1..3 places back, 3..7 = none;
//    evaluation every 256 values over high-byte plus low-byte distinct counts.
#pragma once

#include <stddef.h>
#include <stdint.h>

struct ByteDeltaEncoder {
  uint8_t seen[5][256];  // 1 = the residual occurred in this period
  uint8_t history[4];
  uint32_t predictor;
  uint32_t periodMask;
  uint32_t counter;

  void Reset(uint32_t initialPredictor, uint32_t mask = 255);
  uint8_t Encode(uint8_t value);
};

struct WordDeltaEncoder {
  uint8_t highSeen[3][256];
  uint8_t lowSeen[3][256];
  uint16_t history[3];
  uint32_t predictor;
  uint32_t counter;

  void Reset(uint32_t initialPredictor);
  uint16_t Encode(uint16_t value);
};

struct DeltaEncoderBank {
  ByteDeltaEncoder bytes[4];
  WordDeltaEncoder word;
  uint32_t type = 0;
  uint32_t channels = 1;

  // In place: bytes i < (n / c) x c through byte filter i mod c; the rest stay.
  void ApplyBytes(uint8_t* buffer, size_t n, uint32_t channelCount);
  // In place: n / 2 little-endian values through the word filter; an odd last byte stays.
  void ApplyWords(uint8_t* buffer, size_t n);
  // One multimedia block (width 0: byte filters with channels; width 1: word filter).
  void BlockFilter(uint32_t width, uint32_t initialPredictor, uint32_t channelCount,
                   uint8_t* buffer, size_t n);
  // Entry-wide filter: type 0 byte filters with channels, type 1 word filter; predictor 0.
  void InitFile(uint32_t filterType, uint32_t channelCount);
  void ApplyFile(uint8_t* buffer, size_t n);
};
