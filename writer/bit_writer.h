// Bit writer for the packed stream: 32-bit words stored little-endian, bits filled from the most
// significant bit of each word down, so the first bit written is bit 31 of the word made of bytes
// 0..3. A byte in the stream is simply 8 bits: nothing is aligned to byte boundaries.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <vector>

class BitWriter {
 public:
  // Writes the low n bits of value (0 <= n <= 32), most significant first.
  void Write(uint32_t value, uint32_t n) {
    if (n == 0) return;
    uint64_t v = n >= 32 ? value : (value & ((1u << n) - 1));
    acc_ = (acc_ << n) | v;
    fill_ += n;
    if (fill_ >= 32) {
      fill_ -= 32;
      PutWord((uint32_t)(acc_ >> fill_));
    }
  }
  void WriteByte(uint8_t b) { Write(b, 8); }

  // Room for about this many bytes of output, so that a long stream does not grow its buffer
  // (and copy it) again and again on the way.
  void Reserve(size_t bytes) { bytes_.reserve(bytes); }

  uint64_t BitCount() const { return (uint64_t)bytes_.size() * 8 + fill_; }

  // Pads the last word with zero bits and returns the bytes (a multiple of 4). The writer is
  // empty afterwards.
  std::vector<uint8_t> Finish();

  // Appends everything written so far to another writer, bit-exact at its current position.
  void AppendTo(BitWriter& other) const;

 private:
  void PutWord(uint32_t w) {
    size_t at = bytes_.size();
    bytes_.resize(at + 4);
    bytes_[at] = (uint8_t)w;
    bytes_[at + 1] = (uint8_t)(w >> 8);
    bytes_[at + 2] = (uint8_t)(w >> 16);
    bytes_[at + 3] = (uint8_t)(w >> 24);
  }

  std::vector<uint8_t> bytes_;
  uint64_t acc_ = 0;
  uint32_t fill_ = 0;  // bits in acc_ not yet stored, 0..31
};
