// A plain reference decoder of the sample codec's stream: bit at a time, canonical codes walked
// bit by bit, the prediction written out term by term in 64-bit arithmetic and wrapped to 32
// bits, every byte put one at a time. Slow and obvious; the decoder must agree with it byte for
// byte, piece for piece and on the error code.
//
// It keeps the decoder's rules for damaged streams, including where they are checked (they
// decide how much is output before the stop): bits past the end of the packed data read as
// zero, and consuming them is noticed after a block header, after a 16-bit block's residuals,
// after every full output buffer, after the samples and after every raw chunk.
#pragma once

#include <stdint.h>

#include <vector>

struct SampleReferenceResult {
  std::vector<uint8_t> output;
  std::vector<uint32_t> pieces;         // sizes of the writes, raw chunks included
  std::vector<uint32_t> progressSteps;  // sizes of the sample flushes
  uint32_t crc = 0;                     // over the header and every piece
  uint32_t error = 0;
};

SampleReferenceResult ReferenceSampleDecode(const std::vector<uint8_t>& packed);
