// Adaptive delta filters. Each turns residuals back into values with a prediction from the last
// few output values (residual = prediction - value), and every few hundred values switches by
// itself to the predictor that would have produced the fewest distinct residuals over the last
// period. The compressor keeps the same statistics over the same values, so both sides switch at
// the same moments without side information.
//
// Statistics only ask whether a residual occurred, so each predictor keeps one flag per residual
// value: marking one is a plain store, which, unlike a count, does not wait for the previous
// update of the same value (runs of equal residuals are the common case in sampled data).
#pragma once

#include <stdint.h>

// Bytes, 5 predictors: 0 = none, k = 1..4 = the byte k places back. The period starts at 256
// values and doubles (up to 4096) while the same predictor keeps winning; a change resets it to 512.
struct ByteDeltaFilter {
  static constexpr uint32_t kPredictors = 5;
  uint8_t seen[kPredictors][256];  // 1 = the residual occurred in this period
  uint8_t history[4];  // history[0] = last output byte
  uint32_t predictor;  // 0..4
  uint32_t periodMask;
  uint32_t counter;

  void Reset(uint32_t initialPredictor, uint32_t mask);
  uint8_t Decode(uint8_t residual);
};

// 16-bit values, predictors 0..2 = the value 1..3 places back; 3..7 = no prediction (reachable only
// as an initial predictor). Fixed period of 256 values.
struct WordDeltaFilter {
  static constexpr uint32_t kPredictors = 3;
  uint8_t highSeen[kPredictors][256];
  uint8_t lowSeen[kPredictors][256];
  uint16_t history[3];
  uint32_t predictor;
  uint32_t periodMask;
  uint32_t counter;

  void Reset(uint32_t initialPredictor, uint32_t mask);
  uint16_t Decode(uint16_t residual);
};

// Bytes of the sample codec, 6 polynomial predictors, period fixed at creation (1023 or 511).
struct SampleByteFilter {
  static constexpr uint32_t kPredictors = 6;
  uint16_t counts[kPredictors][256];
  uint8_t history[4];
  uint32_t predictor;
  uint32_t periodMask;
  uint32_t counter;

  void Reset(uint32_t initialPredictor, uint32_t mask);
  uint8_t Decode(uint8_t residual);
  // What the current predictor expects next (a value is the prediction minus its residual, or
  // the residual itself under predictor 0); the compressor finds its residuals with it.
  uint8_t Prediction() const;

 private:
  // The predictions of all six predictors from the history.
  void Predictions(uint8_t p[kPredictors]) const;
};

// Four byte filters (one per interleaved channel) and one word filter.
struct DeltaFilterBank {
  ByteDeltaFilter bytes[4];
  WordDeltaFilter word;
  uint32_t channels;  // 1..4
  uint32_t type;      // 0 = byte filters, 1 = word filter

  // Bytes i < (n / channels) x channels go through byte filter i mod channels; the rest stay.
  void ApplyBytes(uint8_t* buffer, uint32_t n, uint32_t channelCount);
  // n / 2 little-endian 16-bit values through the word filter; an odd last byte stays.
  void ApplyWords(uint8_t* buffer, uint32_t n);

  // A multimedia block: width 0 resets the byte filters to the initial predictor (0..4) and runs
  // them with the channel count (1..4); width 1 resets the word filter and runs it.
  void BlockFilter(uint32_t width, uint32_t initialPredictor, uint32_t channelCount,
                   uint8_t* buffer, uint32_t n);

  // The entry-wide output filter: type 0 (byte filters) or 1 (word filter), predictor 0. Other
  // types do nothing, and ApplyFile then leaves the data unchanged.
  void InitFile(uint32_t filterType, uint32_t channelCount);
  void ApplyFile(uint8_t* buffer, uint32_t n);
  // Bytes that ApplyFile keeps together (a whole group or none is filtered): the channel count
  // for byte filters, 2 for the word filter; 0 when ApplyFile leaves the data unchanged.
  uint32_t FileGroup() const;
};
