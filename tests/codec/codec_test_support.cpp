/*
 * Runs codec tests without files, serving packed bytes from memory, recording what a decoder hands
 * back, and building its input streams by hand. The stream builders all append to one
 * TestBitWriter, so the order of their calls is the stream layout, and its Finish turns the bits
 * into bytes for a MemorySource. Range-coded bytes gather in the encoder first and reach the
 * writer only when it finishes. The sink keeps a running CRC in the entry, which SetUpEntry must
 * have started.
 */
#include "tests/codec/codec_test_support.h"

#include <string.h>

// A byte at a time through a table built from the bit-at-a-time rule: the fuzz targets run every
// decoded byte through it, so the plain eight steps per byte cost them a large share of their time.
uint32_t TestCrc32(uint32_t crc, const uint8_t* p, size_t n) {
  // Built once, on the first call. The function inverts nothing, so callers pass the start value
  // and do any final inversion.
  static const struct Table {
    uint32_t v[256];
    Table() {
      for (uint32_t b = 0; b < 256; ++b) {
        uint32_t c = b;
        // The subtraction gives an all-ones mask when the low bit is set, else zero.
        for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        v[b] = c;
      }
    }
  } table;
  for (size_t i = 0; i < n; ++i) crc = (crc >> 8) ^ table.v[(crc ^ p[i]) & 255];
  return crc;
}

int32_t MemorySource::ReadPacked(uint8_t* dst, uint32_t length) {
  int index = (int)reads.size();
  // Logged before the failure check, so a failed read also counts, but it leaves position unmoved.
  reads.push_back(length);
  if (index == failAtRead) {
    if (sinkForFailure) sinkForFailure->SetError(9952);
    return -1;
  }
  // position is public and may lie past the end; the test keeps the subtraction from wrapping.
  size_t avail = position < size_ ? size_ - position : 0;
  size_t n = length < avail ? length : avail;
  if (n) memcpy(dst, data_ + position, n);
  position += n;
  if (padZeros_) {
    memset(dst + n, 0, length - n);
    return (int32_t)length;
  }
  return (int32_t)n;
}

int MemorySink::WriteOutput(const uint8_t* data, uint32_t n) {
  if (keepOutput) output.insert(output.end(), data, data + n);
  pieces.push_back(n);
  written += n;
  if (entry_) entry_->dataCrc = crc_(entry_->dataCrc, data, n);
  return 1;
}

int MemorySink::CountOnly(const uint8_t* data, uint32_t n) {
  if (entry_) entry_->dataCrc = crc_(entry_->dataCrc, data, n);
  return 1;
}

int MemorySink::ReportProgress(uint32_t /*percent*/, uint32_t stepBytes) {
  progressSteps.push_back(stepBytes);
  // The step is already recorded, so size - 1 is this report's index; the default -1 never
  // matches.
  if ((int)progressSteps.size() - 1 == cancelAtProgress) {
    error = 2926;
    return 0;
  }
  return 1;
}

// Settings and the entry's CRC stay; emptying progressSteps restarts the count for
// cancelAtProgress.
void MemorySink::Clear() {
  output.clear();
  pieces.clear();
  progressSteps.clear();
  written = 0;
  error = 0;
}

void TestBitWriter::Put(uint32_t value, uint32_t bits) {
  for (uint32_t i = bits; i-- > 0;) {
    bitsVec_.push_back((value >> i) & 1);
    ++bits_;
  }
}

std::vector<uint8_t> TestBitWriter::Finish() const {
  size_t words = (bits_ + 31) / 32;
  std::vector<uint8_t> out(words * 4, 0);
  for (size_t i = 0; i < bits_; ++i) {
    if (!bitsVec_[i]) continue;
    size_t word = i / 32;
    // Stream bit 0 is bit 31 of its word, in byte 3, so 0x12345678 put as 32 bits comes out as 78
    // 56 34 12.
    uint32_t bit = 31 - (uint32_t)(i % 32);
    out[word * 4 + bit / 8] |= (uint8_t)(1u << (bit % 8));
  }
  return out;
}

CanonicalCode::CanonicalCode(std::vector<uint8_t> l) : lengths(std::move(l)), codes(lengths.size()) {
  // Lengths must be at most 16 to stay inside these arrays.
  uint32_t count[17] = {0}, next[17] = {0};
  for (uint8_t len : lengths) count[len]++;
  // Unused symbols must not shift the first code of length 1.
  count[0] = 0;
  uint32_t code = 0;
  for (int len = 1; len <= 16; ++len) {
    // Lengths 1, 2, 3, 3 give first codes 0, 2 and 6, so the symbols get 0, 10, 110 and 111.
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }
  for (size_t s = 0; s < lengths.size(); ++s)
    if (lengths[s]) codes[s] = next[lengths[s]]++;
}

void CanonicalCode::Write(TestBitWriter& w, uint32_t symbol) const {
  w.Put(codes[symbol], lengths[symbol]);
}

std::vector<uint8_t> FullMainLengths() {
  // Complete because 256/512 + 10/64 + 44/128 = 1; changing one length alone breaks that.
  std::vector<uint8_t> l(310, 7);
  for (int s = 0; s < 256; ++s) l[s] = 9;
  for (int s = 256; s < 266; ++s) l[s] = 6;
  return l;
}

std::vector<uint8_t> FullRepeatLengths() {
  std::vector<uint8_t> l(25, 5);
  for (int s = 0; s < 7; ++s) l[s] = 4;
  return l;
}

std::vector<uint8_t> FullSlotLengths() {
  std::vector<uint8_t> l(56, 6);
  for (int s = 0; s < 8; ++s) l[s] = 5;
  return l;
}

// Needs at least one length, each at most 15. Lengths 5, 5, 6 become 0101, 0, 111 0110.
void WriteDeltaLengths(TestBitWriter& w, const std::vector<uint8_t>& lengths) {
  w.Put(lengths[0], 4);
  for (size_t i = 1; i < lengths.size(); ++i) {
    if (lengths[i] == lengths[i - 1]) {
      w.Put(0, 1);  // same
    } else {
      w.Put(7, 3);  // 111: absolute
      w.Put(lengths[i], 4);
    }
  }
}

void WriteDeltaBlockHeader(TestBitWriter& w, uint32_t symbols, const std::vector<uint8_t>& main,
                           const std::vector<uint8_t>& repeat, const std::vector<uint8_t>& slots) {
  w.Put(0, 1);         // kind: Huffman block
  w.Put(symbols, 15);  // symbols in block
  w.Put(0, 1);         // one main table
  w.Put(1, 1);         // selector: delta-coded lengths, no pre-tree
  WriteDeltaLengths(w, main);
  WriteDeltaLengths(w, repeat);
  WriteDeltaLengths(w, slots);
}

void SetUpEntry(EntryRecord& entry, uint64_t unpackedSize) {
  memset(&entry, 0, sizeof(entry));
  entry.unpackedSize = unpackedSize;
  entry.bytesLeft = unpackedSize;
  entry.dataCrc = 0xFFFFFFFFu;
  entry.e8FileSize = (uint32_t)unpackedSize;
}

TestRangeEncoder::TestRangeEncoder() {
  for (int c = 0; c < 4; ++c) {
    for (auto& x : f_[c]) x = 1;
    total_[c] = 256;
  }
}

void TestRangeEncoder::EncodeByte(uint32_t c, uint8_t s) {
  uint32_t cum = 0;
  for (uint32_t i = 0; i < s; ++i) cum += f_[c][i];
  uint32_t r = range_ / total_[c];
  low_ += r * cum;
  range_ = r * f_[c][s];
  for (;;) {
    // Equal top bytes in low and low + range are settled and can go out.
    if ((low_ ^ (low_ + range_)) >= (1u << 24)) {
      if (range_ >= (1u << 16)) break;
      // A small range straddling a top-byte change is cut at the next 64K boundary, so no carry
      // reaches bytes already sent: low 0x12FFFFF0 with range 0x100 keeps 0x10.
      range_ = (0u - low_) & 0xFFFF;
    }
    out_.push_back((uint8_t)(low_ >> 24));
    low_ <<= 8;
    range_ <<= 8;
  }
  f_[c][s] += 8;
  total_[c] += 8;
  if (total_[c] > 4096) {
    total_[c] = 0;
    for (auto& x : f_[c]) {
      // Rounds up, so 9 becomes 5 and 1 stays 1; a zero count would make its symbol impossible to
      // code.
      x -= x / 2;
      total_[c] += x;
    }
  }
}

// Call once, after the last symbol, since out_ is not emptied.
void TestRangeEncoder::Finish(TestBitWriter& w) {
  for (int i = 0; i < 4; ++i) {
    out_.push_back((uint8_t)(low_ >> 24));
    low_ <<= 8;
  }
  for (uint8_t b : out_) w.Byte(b);
}

void WriteMultimediaBlock(TestBitWriter& w, uint32_t width, uint32_t predictor, uint32_t channels,
                          uint32_t contexts, const std::vector<uint8_t>& residuals) {
  w.Put(1, 1);              // kind: multimedia block
  w.Put(width, 1);          // filter width
  w.Put(predictor, 3);      // initial predictor
  w.Put(channels - 1, 2);   // byte-filter channels - 1
  w.Put(contexts - 1, 2);   // range-coder contexts - 1
  w.Put((uint32_t)residuals.size(), 15);  // byte count
  uint32_t n = (uint32_t)residuals.size();
  // With 10 residuals and 3 contexts, 9 are coded in turn and one follows the closing bytes. The
  // count must fit 15 bits.
  uint32_t full = n / contexts * contexts;
  TestRangeEncoder enc;
  for (uint32_t i = 0; i < full; ++i) enc.EncodeByte(i % contexts, residuals[i]);
  enc.Finish(w);
  for (uint32_t i = full; i < n; ++i) w.Byte(residuals[i]);
}
