// Test helpers for the codec: a memory packed source, a recording sink, a bit writer that lays
// bits out the way the packed input reads them, canonical codes and block-header writers.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

#include "codec/decode_sink.h"
#include "codec/entry_record.h"
#include "codec/packed_input.h"

uint32_t TestCrc32(uint32_t crc, const uint8_t* p, size_t n);

// Serves a byte vector; past its end it returns fewer bytes (0 once exhausted), like an entry's
// packed data. With padZeros, it instead never runs dry and serves zeros past the end. The one
// in-memory source of every decoder harness, the benchmarks' included.
class MemorySource : public PackedSource {
 public:
  explicit MemorySource(std::vector<uint8_t> data = {}, bool padZeros = false)
      : owned_(std::move(data)), data_(owned_.data()), size_(owned_.size()), padZeros_(padZeros) {}
  int32_t ReadPacked(uint8_t* dst, uint32_t length) override;
  // Serves other data from its start (the next entry of a run).
  void Serve(std::vector<uint8_t> data) {
    owned_ = std::move(data);
    ServeInPlace(owned_);
  }
  // The same without a copy: data must outlive the reads (a benchmark times the decoder alone).
  void ServeInPlace(const std::vector<uint8_t>& data) {
    data_ = data.data();
    size_ = data.size();
    position = 0;
  }
  std::vector<uint32_t> reads;  // lengths asked for
  size_t position = 0;
  int failAtRead = -1;  // this read (0-based) returns -1 and sets the sink error below
  DecodeSink* sinkForFailure = nullptr;

 private:
  std::vector<uint8_t> owned_;
  const uint8_t* data_;
  size_t size_;
  bool padZeros_;
};

// Keeps the output and its pieces, the progress steps and the error code, and updates the
// entry's data CRC (when given one) with the output and the counted-only bytes. The one
// in-memory sink of every decoder harness.
class MemorySink : public DecodeSink {
 public:
  using CrcFunction = uint32_t (*)(uint32_t crc, const void* data, size_t n);
  // The tests' own bit-by-bit CRC by default; a harness that decodes much data (the round trips
  // of the compressor, the benchmarks) passes the library's table-driven one.
  explicit MemorySink(EntryRecord* entry = nullptr, CrcFunction crc = TestCrc32Function)
      : entry_(entry), crc_(crc) {}
  int WriteOutput(const uint8_t* data, uint32_t n) override;
  int CountOnly(const uint8_t* data, uint32_t n) override;  // the CRC only, nothing output
  int ReportProgress(uint32_t percent, uint32_t stepBytes) override;
  uint32_t ErrorCode() override { return error; }
  void SetError(uint32_t code) override { error = code; }
  // Forgets the last entry's output, pieces, progress and error.
  void Clear();

  std::vector<uint8_t> output;
  std::vector<uint32_t> pieces;  // sizes of the pieces written
  std::vector<uint32_t> progressSteps;
  uint64_t written = 0;          // bytes written, also when not kept
  bool keepOutput = true;        // false: the output is counted and CRC'd only (benchmarks)
  uint32_t error = 0;
  int cancelAtProgress = -1;  // this report (0-based) answers stop with 2926

 private:
  static uint32_t TestCrc32Function(uint32_t crc, const void* p, size_t n) {
    return TestCrc32(crc, (const uint8_t*)p, n);
  }
  EntryRecord* entry_;
  CrcFunction crc_;
};

// A source and a sink that pass everything on to the current entry's MemorySource and
// MemorySink: a harness keeps its decoder (and the decoder's references to these) alive from
// entry to entry while each entry brings its own data and output.
struct ForwardingSource : PackedSource {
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

// Writes bits most significant first into 32-bit words stored little-endian. The tests' own
// writer, independent of the compressor's (writer/bit_writer.h), and named apart from it: some
// test programs link both, and two classes of one name would break the one-definition rule.
class TestBitWriter {
 public:
  void Put(uint32_t value, uint32_t bits);  // bits 0..32
  void Byte(uint8_t b) { Put(b, 8); }
  size_t BitCount() const { return bits_; }
  std::vector<uint8_t> Finish() const;  // padded to a whole word with zero bits

 private:
  std::vector<uint8_t> bitsVec_;
  size_t bits_ = 0;
};

// A canonical prefix code built from lengths, for writing symbols.
struct CanonicalCode {
  std::vector<uint8_t> lengths;
  std::vector<uint32_t> codes;
  explicit CanonicalCode(std::vector<uint8_t> l);
  void Write(TestBitWriter& w, uint32_t symbol) const;
};

// Complete codes used by the hand-built streams: every symbol of each alphabet can be sent.
std::vector<uint8_t> FullMainLengths();      // 310: 0..255 9 bits, 256..265 6 bits, rest 7
std::vector<uint8_t> FullRepeatLengths();    // 25: 7 x 4 bits, 18 x 5 bits
std::vector<uint8_t> FullSlotLengths();      // 56: 8 x 5 bits, 48 x 6 bits

// Lengths in the delta coding: 4-bit first length, then 0 for "same" or 111xxxx.
void WriteDeltaLengths(TestBitWriter& w, const std::vector<uint8_t>& lengths);

// A Huffman block header with one main table, all three tables delta-coded (selector 1).
void WriteDeltaBlockHeader(TestBitWriter& w, uint32_t symbols, const std::vector<uint8_t>& main,
                           const std::vector<uint8_t>& repeat, const std::vector<uint8_t>& slots);

// An entry's setup as the extraction loop does it.
void SetUpEntry(EntryRecord& entry, uint64_t unpackedSize);

// A carry-less range encoder matching the block decoder, with the same adaptive order-0 models
// (kept plain here: counts, total, halving above 4096).
class TestRangeEncoder {
 public:
  TestRangeEncoder();
  void EncodeByte(uint32_t context, uint8_t symbol);
  void Finish(TestBitWriter& w);  // the coded bytes (with the 4 closing bytes) as 8-bit fields

 private:
  uint32_t f_[4][256];
  uint32_t total_[4];
  uint32_t low_ = 0, range_ = 0xFFFFFFFFu;
  std::vector<uint8_t> out_;
};

// Writes a whole multimedia block: header fields, then count bytes of residuals range-coded with
// contexts models (the last count % contexts raw). The residuals are what the block filter turns
// back into data.
void WriteMultimediaBlock(TestBitWriter& w, uint32_t width, uint32_t predictor, uint32_t channels,
                          uint32_t contexts, const std::vector<uint8_t>& residuals);
