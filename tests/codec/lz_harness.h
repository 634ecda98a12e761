// Runs the LZ decoder over in-memory entries, keeping it alive between entries (solid archives).
#pragma once

#include <stdint.h>

#include <memory>
#include <vector>

#include "codec/lz_decoder.h"
#include "tests/codec/codec_test_support.h"

struct LzRun {
  std::vector<uint8_t> output;
  std::vector<uint32_t> pieces;
  std::vector<uint32_t> progressSteps;
  uint32_t error = 0;
  uint32_t crc = 0;
  uint32_t filterFlags = 0;
  std::vector<uint32_t> reads;
};

class LzHarness {
 public:
  LzHarness();
  ~LzHarness();
  // padZeros: the source serves zeros past the data (what the reference decoder assumes).
  LzRun Decode(const std::vector<uint8_t>& packed, uint64_t unpackedSize, uint32_t filterHeader = 0,
               uint32_t solid = 0, uint32_t dictionarySize = 1u << 22, bool padZeros = false,
               int cancelAtProgress = -1, int failAtRead = -1);
  // The decoder's filter thread limits (lz_decoder.h), kept for the following decodes.
  void SetFilterThread(uint64_t fromBytes, uint32_t stretchBytes) {
    decoder_.SetFilterThread(fromBytes, stretchBytes);
  }

 private:
  ForwardingSource source_;
  ForwardingSink sink_;
  EntryRecord entry_;
  PackedInput input_;
  LzDecoder decoder_;
};
