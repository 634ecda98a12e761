#include "codec/packed_input.h"

#include <stdlib.h>
#include <string.h>

int PackedInput::Create(PackedSource* source) {
  source_ = source;
  buffer_ = (uint8_t*)malloc(kBufferBytes);
  if (!buffer_) return 0;
  bitOffset_ = 0;
  wordIndex_ = 0;
  peek_ = 0;
  return 1;
}

void PackedInput::Destroy() {
  free(buffer_);
  buffer_ = nullptr;
  source_ = nullptr;
}

// A read that delivers less than asked leaves the rest of the buffer zero: the decoders may look
// at bits past the data (and must see the same ones every time), and the last partial word of an
// entry is consumed from its top byte down, so its first bits are bytes the source never gave.
static void ZeroPastRead(uint8_t* at, uint32_t asked, int32_t got) {
  const uint32_t n = got > 0 ? (uint32_t)got : 0;
  if (n < asked) memset(at + n, 0, asked - n);
}

void PackedInput::StartEntry() {
  int32_t n = source_->ReadPacked(buffer_, kFirstRead);
  ZeroPastRead(buffer_, kFirstRead, n);
  delivered_ = n > 0 ? (uint64_t)n : 0;
  bufferStart_ = 0;
  refills_ = 0;
  wordIndex_ = 0;
  bitOffset_ = 0;
  LoadPeek();
}

void PackedInput::Refill() {
  memcpy(buffer_, buffer_ + kRefillIndex * 4, kKeptBytes);
  int32_t n = source_->ReadPacked(buffer_ + kKeptBytes, kRefillRead);
  ZeroPastRead(buffer_ + kKeptBytes, kRefillRead, n);
  if (n > 0) delivered_ += (uint64_t)n;
  bufferStart_ += kRefillIndex * 4;
  refills_++;
  wordIndex_ -= kRefillIndex;
}
