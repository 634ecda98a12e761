// A plain reference decoder of the LZ stream: bit at a time, tree walks instead of tables, the
// window as a vector indexed modulo its size, every byte put one at a time. Slow and obvious; the
// fast decoder must agree with it byte for byte and on the error code.
//
// Bits past the end of the packed data read as zero (tests that compare against it feed the
// decoder a source that serves zeros past the end).
#pragma once

#include <stdint.h>

#include <vector>

struct ReferenceEntry {
  uint64_t unpackedSize = 0;
  uint32_t filterHeader = 0;
  uint32_t solid = 0;
  uint32_t dictionarySize = 1u << 22;
};

struct ReferenceResult {
  std::vector<uint8_t> output;   // the pieces as written, after the output filters
  std::vector<uint32_t> pieces;  // their sizes
  uint32_t error = 0;
  uint32_t filterFlags = 0;
};

class ReferenceDecoder {
 public:
  ReferenceResult Decode(const std::vector<uint8_t>& packed, const ReferenceEntry& entry);

 private:
  // Kept between entries for solid ones.
  std::vector<uint8_t> window_;
  uint32_t windowSize_ = 0;
  uint32_t pos_ = 0, flushPos_ = 0;
  uint32_t recent_[4] = {0, 0, 0, 0};
  uint32_t ring_ = 0, lastLength_ = 0, lastDistance_ = 0;
  uint64_t history_ = 0;
};
