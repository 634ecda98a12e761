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
  struct Forwarding : PackedSource {
    MemorySource* target = nullptr;
    int32_t ReadPacked(uint8_t* dst, uint32_t length) override {
      return target->ReadPacked(dst, length);
    }
  };
  struct ForwardingSink : DecodeSink {
    MemorySink* target = nullptr;
    int WriteOutput(const uint8_t* d, uint32_t n) override { return target->WriteOutput(d, n); }
    int CountOnly(const uint8_t* d, uint32_t n) override { return target->CountOnly(d, n); }
    int ReportProgress(uint32_t p, uint32_t s) override { return target->ReportProgress(p, s); }
    uint32_t ErrorCode() override { return target->ErrorCode(); }
    void SetError(uint32_t c) override { target->SetError(c); }
  };
  Forwarding source_;
  ForwardingSink sink_;
  EntryRecord entry_;
  PackedInput input_;
  SampleDecoder decoder_;
};
