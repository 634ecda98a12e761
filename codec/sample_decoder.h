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
