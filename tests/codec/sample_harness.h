// Runs the sample decoder over in-memory streams, keeping it alive between entries as an
// extraction run does.
#pragma once

#include <stdint.h>

#include <vector>

#include "codec/sample_decoder.h"
#include "tests/codec/codec_test_support.h"

struct SampleRun {
  std::vector<uint8_t> output;
  std::vector<uint32_t> pieces;         // every write, raw chunks included
  std::vector<uint32_t> progressSteps;  // the flushes of sample data
  uint32_t error = 0;
  uint32_t crc = 0;
  uint64_t bytesDone = 0;
};

class SampleHarness {
 public:
  SampleHarness();
  ~SampleHarness();
  // padZeros: the source serves zeros past the data instead of running dry.
  SampleRun Decode(const std::vector<uint8_t>& packed, uint64_t unpackedSize = 0,
                   int cancelAtProgress = -1, bool padZeros = false);

 private:
  ForwardingSource source_;
  ForwardingSink sink_;
  EntryRecord entry_;
  PackedInput input_;
  SampleDecoder decoder_;
};
