// The sample codec (method 5): sampled data such as sound files. The stream format is described
// at the top of sample_decoder.cpp.
#pragma once

#include <stdint.h>

#include "codec/decode_sink.h"
#include "codec/delta_filter.h"
#include "codec/entry_record.h"
#include "codec/huffman_table.h"
#include "codec/packed_input.h"

// The first 18 bytes of a method-5 stream.
struct SampleHeader {
  uint32_t headCount;  // raw bytes before the sample data (taken as signed; <= 0 copies none)
  uint32_t tailCount;  // raw bytes after it (the same)
  uint32_t dataCount;  // bytes of sample data; counted down while decoding
  uint32_t channels;   // 2 = stereo, anything else mono
  uint32_t width;      // 16 = 16-bit samples, anything else 8-bit
  uint8_t reserved[4];  // not interpreted
};

// The state of one 16-bit channel: the block's predictor mode and the last three output samples
// (x1 the most recent), which carry over from block to block.
struct ChannelPredictor {
  uint32_t mode;
  int32_t x1, x2, x3;
};

// The 16-bit prediction, which the compressor runs forwards to find its residuals.
//
// The correction of predictor modes 1, 2 and 4 from the previous residual r1 and the one
// before it r2: half of r1's size, half as much again when r2 points the same way, with r1's
// sign. Without branches: the signs of residuals are what the stream makes of them, a branch on
// them would be mispredicted half the time. Residuals are below 2^21 in size (the decoder's
// kRiceValueLimit), so nothing here overflows.
inline int32_t SampleCorrection(int32_t r1, int32_t r2) {
  const int32_t sign = r1 >> 31;  // -1 or 0
  const int32_t m = ((r1 ^ sign) - sign) >> 1;
  const int32_t same = -(int32_t)(((r1 ^ r2) >= 0) & (r2 != 0));  // r1 = 0 gives m = 0 anyway
  return ((m + ((m >> 1) & same)) ^ sign) - sign;
}

// Mode 0's correction: r1's sign times its size / 16.
inline int32_t SmallSampleCorrection(int32_t r1) {
  const int32_t sign = r1 >> 31;
  return ((((r1 ^ sign) - sign) >> 4) ^ sign) - sign;
}

// The predicted sample of predictor mode 0..4 from the last three samples (x1 the most recent)
// and the block's last two residuals; the sample is the prediction plus the residual. The
// arithmetic is 32-bit two's complement: sums in unsigned arithmetic (which wraps the same way
// without undefined behaviour), shifts on the signed values.
inline uint32_t SamplePrediction(uint32_t mode, uint32_t x1, uint32_t x2, uint32_t x3, int32_t r1,
                                 int32_t r2) {
  if (mode == 0) return x1 + (uint32_t)SmallSampleCorrection(r1);
  if (mode == 1) return x1 + (uint32_t)SampleCorrection(r1, r2);
  if (mode == 2) return 2 * x1 - x2 + (uint32_t)SampleCorrection(r1, r2);
  if (mode == 3) return 3 * x1 - 3 * x2 + x3;
  return (uint32_t)((int32_t)(4 * x1 - 3 * x2 + x3) >> 1) + (uint32_t)SampleCorrection(r1, r2);
}

class SampleDecoder {
 public:
  static constexpr uint32_t kHeaderBytes = 18;
  static constexpr uint32_t kOutputBytes = 36864;
  static constexpr uint32_t kBlockSamples = 384;  // per channel, at most, in a 16-bit block
  static constexpr uint32_t kPredictorModes = 5;
  // Rice values of 2^21 and more are rejected (see ReadRice in sample_decoder.cpp).
  static constexpr uint32_t kRiceValueLimit = 1u << 21;

  // Allocates the tables and buffers, once per extraction run. Returns 1, or 0 when memory is
  // exhausted (nothing stays allocated). The references must outlive the decoder.
  int Create(PackedInput* input, EntryRecord* entry, DecodeSink* sink);
  void Destroy();

  // Decodes one entry. The entry record must be set up by the caller (unpacked size, CRC
  // 0xFFFFFFFF). Failures are reported through the sink's error code; the return value is 1
  // when that code is 0 afterwards.
  int DecodeEntry();

  const SampleHeader& Header() const { return header_; }

 private:
  struct Buffers;
  void RawCopy(uint32_t count);
  void DecodeBytes(int stereo);
  int PutByte(uint32_t symbol, SampleByteFilter& filter);
  void DecodeWords(int stereo);
  int ReadResiduals(int32_t* out, uint32_t n, uint32_t k);
  int ReadRice(uint32_t k, int32_t* value);
  void Flush();
  void Corrupt();

  PackedInput* input_ = nullptr;
  EntryRecord* entry_ = nullptr;
  DecodeSink* sink_ = nullptr;
  HuffmanTable preTree_;
  HuffmanTable bytesA_;
  HuffmanTable bytesB_;
  SampleHeader header_ = {};
  uint32_t symbolsLeft_ = 0;
  uint32_t fill_ = 0;  // bytes waiting in the output buffer
  Buffers* buffers_ = nullptr;
};
