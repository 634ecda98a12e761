#include "codec/packed_input.h"

#include <stdlib.h>
#include <string.h>

int PackedInput::Create(PackedSource* source) {
  source_ = source;
  buffer_ = (uint8_t*)malloc(kBufferBytes);
  if (!buffer_) return 0;
  memset(buffer_, 0, kBufferBytes);  // bits past a short first read are defined (zero)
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

void PackedInput::StartEntry() {
  int32_t n = source_->ReadPacked(buffer_, kFirstRead);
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
  if (n > 0) delivered_ += (uint64_t)n;
  bufferStart_ += kRefillIndex * 4;
  refills_++;
  wordIndex_ -= kRefillIndex;
}
