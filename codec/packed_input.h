// The bit reader through which every decoder reads an entry's packed data.
//
// Bit order: the packed data is a sequence of 32-bit little-endian words, and within a word the
// bits are taken from the most significant bit down. The first bit of an entry is bit 31 of the
// word made of packed bytes 0..3.
//
// Buffering: a 16384-byte buffer of 4096 words. StartEntry fills it with one read of 16384 bytes.
// When consuming bits moves the word index to 4088, the last 32 bytes (words 4088..4095) are
// copied to the front and 16352 new bytes are read behind them, so the index drops by 4088 and the
// stream continues without a seam. Both read sizes are multiples of 16, which keeps the decryption
// units of encrypted entries aligned with the packed data.
//
// Invariant, true whenever a method returns: word index <= 4087, so word[index + 1] lies inside the
// buffer, and the peek word holds the next 32 bits of the stream (the next bit in bit 31).
//
// End of data: reads past the entry's data return fewer bytes (0 once it is exhausted), which is
// not an error; the buffer keeps what it held and the reader goes on returning those bits. The
// decoders stop on their output counts, so the last codes may peek up to 32 bits past the data.
// Consuming bits past the data, however, only happens in a damaged stream (a stream that claims
// more output than its data holds, or one that loops on symbols producing nothing), so the reader
// counts the bytes it was given and the decoders treat consumption beyond them as corrupt data
// instead of decoding stale buffer contents for ever.
#pragma once

#include <stdint.h>

#include "common/byte_order.h"

// Where the packed bytes come from. The archive reader implements it (volume continuation and
// decryption live there); tests use a memory source.
struct PackedSource {
  // Reads up to length bytes of the current entry's packed data into dst and returns how many it
  // read (fewer, down to 0, once the entry's data is exhausted), or -1 when the next volume could
  // not be opened; the reader's error code is then set and stops the decoder at its next check.
  virtual int32_t ReadPacked(uint8_t* dst, uint32_t length) = 0;

 protected:
  ~PackedSource() {}
};

class PackedInput {
 public:
  static constexpr uint32_t kBufferBytes = 16384;
  static constexpr uint32_t kBufferWords = kBufferBytes / 4;
  // The refill happens when the word index reaches this value; the words from here to the end
  // of the buffer (8 words, 32 bytes) are kept as the new front.
  static constexpr uint32_t kRefillIndex = 4088;
  static constexpr uint32_t kKeptBytes = (kBufferWords - kRefillIndex) * 4;
  static constexpr uint32_t kFirstRead = kBufferBytes;
  static constexpr uint32_t kRefillRead = kBufferBytes - kKeptBytes;
  static_assert(kFirstRead % 16 == 0 && kRefillRead % 16 == 0, "reads keep cipher units aligned");
  static_assert(kRefillIndex + 1 < kBufferWords, "word[index + 1] stays inside the buffer");

  // Allocates the buffer; returns 1 on success, 0 when memory is exhausted.
  int Create(PackedSource* source);
  void Destroy();

  // Starts an entry: one read of 16384 bytes, position 0. The result of the read is not examined.
  void StartEntry();

  // Forwards to the source (used by the stored copy and by the refill).
  int32_t ReadPacked(uint8_t* dst, uint32_t length) { return source_->ReadPacked(dst, length); }

  // 1 <= n <= 32. The top n bits of the peek word; nothing is consumed.
  uint32_t PeekBits(uint32_t n) const { return peek_ >> (32 - n); }

  // 1 <= n <= 32. Consumes n bits, refilling the buffer when the word index reaches 4088.
  void SkipBits(uint32_t n) {
    uint32_t position = bitOffset_ + n;
    bitOffset_ = position & 31;
    wordIndex_ += position >> 5;
    if (wordIndex_ == kRefillIndex) Refill();
    LoadPeek();
  }

  // 1 <= n <= 32.
  uint32_t GetBits(uint32_t n) {
    uint32_t value = PeekBits(n);
    SkipBits(n);
    return value;
  }

  // Bits that can still be consumed before the next refill: decoders use it to run a stretch of
  // symbols without the refill check (see FastSkipBits).
  uint32_t BitsBeforeRefill() const { return (kRefillIndex - wordIndex_) * 32 - bitOffset_; }

  // SkipBits without the refill check: only valid while the caller knows that fewer than
  // BitsBeforeRefill() bits are consumed in total.
  void FastSkipBits(uint32_t n) {
    uint32_t position = bitOffset_ + n;
    bitOffset_ = position & 31;
    wordIndex_ += position >> 5;
    LoadPeek();
  }

  // Bits of real packed data not yet consumed (0 once past the end), and whether more bits than
  // the data holds have been consumed.
  uint64_t BitsLeftInData() const {
    uint64_t consumed = ConsumedBits();
    return consumed < delivered_ * 8 ? delivered_ * 8 - consumed : 0;
  }
  int PastEnd() const { return ConsumedBits() > delivered_ * 8; }
  uint64_t ConsumedBits() const { return bufferStart_ * 8 + wordIndex_ * 32 + bitOffset_; }

  // How many refills this entry has had: a refill is the only place where reading bits can set
  // the reader's error code (a volume switch that fails), so a decoder that runs many small reads
  // need only look at the error code when this has changed.
  uint32_t RefillCount() const { return refills_; }

  uint32_t BitOffset() const { return bitOffset_; }
  uint32_t WordIndex() const { return wordIndex_; }

  // The bit position as plain values, for a decoder's hot loop to keep in registers while it
  // runs a stretch that cannot reach the refill point; handed back with RestoreCursor.
  struct Cursor {
    const uint8_t* buffer;
    uint32_t wordIndex;
    uint32_t bitOffset;
  };
  Cursor SaveCursor() const { return Cursor{buffer_, wordIndex_, bitOffset_}; }
  // Continues at a bit position counted from the buffer's start, below the refill point.
  void RestoreCursor(uint32_t bitPosition) {
    wordIndex_ = bitPosition >> 5;
    bitOffset_ = bitPosition & 31;
    LoadPeek();
  }

  // Word i of a buffer in the stream's word order (32-bit little-endian).
  static uint32_t WordAt(const uint8_t* buffer, uint32_t i) {
    return LoadLe32(buffer + i * 4);
  }

 private:
  void LoadPeek() {
    // (word[i] << off) | (word[i+1] >> (32 - off)), written so that off = 0 needs no branch.
    uint64_t pair = ((uint64_t)WordAt(buffer_, wordIndex_) << 32) | WordAt(buffer_, wordIndex_ + 1);
    peek_ = (uint32_t)((pair << bitOffset_) >> 32);
  }
  void Refill();

  PackedSource* source_ = nullptr;
  uint32_t bitOffset_ = 0;  // 0..31 bits of the current word already consumed
  uint32_t wordIndex_ = 0;  // 0..4087
  uint8_t* buffer_ = nullptr;
  uint32_t peek_ = 0;
  uint64_t delivered_ = 0;    // bytes the source has given for this entry
  uint64_t bufferStart_ = 0;  // stream offset of buffer byte 0
  uint32_t refills_ = 0;
};
