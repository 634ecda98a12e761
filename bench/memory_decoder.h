// Our LZ decoder over a packed stream in memory, its output CRC-checked as the reader does and
// otherwise dropped: what the codec benchmarks time and check.
#pragma once

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <algorithm>
#include <vector>

#include "archive/crc32.h"
#include "codec/lz_decoder.h"
#include "codec/packed_input.h"
#include "tests/codec/codec_test_support.h"
#include "writer/lz_encoder.h"

class MemoryDecoder {
 public:
  MemoryDecoder() {
    sink_.keepOutput = false;
    if (!input_.Create(&source_) || !decoder_.Create(&input_, &entry_, &sink_)) abort();
  }
  ~MemoryDecoder() {
    decoder_.Destroy();
    input_.Destroy();
  }
  // The decoder's filter thread limits (lz_decoder.h); ~0 bytes keeps it on one thread.
  void SetFilterThread(uint64_t fromBytes, uint32_t stretchBytes) {
    decoder_.SetFilterThread(fromBytes, stretchBytes);
  }
  // Decodes one stand-alone entry of size bytes. The CRC register, or 0 on an error or when the
  // stream yields another number of bytes.
  uint32_t Decode(const LzEntryResult& r, uint64_t size) {
    source_.ServeInPlace(r.packed);
    source_.reads.clear();
    sink_.Clear();
    memset(&entry_, 0, sizeof entry_);
    entry_.unpackedSize = entry_.bytesLeft = size;
    entry_.dataCrc = 0xFFFFFFFFu;
    entry_.e8FileSize = (uint32_t)size;
    decoder_.DecodeEntry(r.filterHeaderPresent, 0, 1u << (r.dictionaryCode + 15));
    if (sink_.error || sink_.written != size) return 0;
    return entry_.dataCrc;
  }
  // Whether r decodes to exactly data.
  bool Check(const LzEntryResult& r, const std::vector<uint8_t>& data) {
    uint32_t crc = Decode(r, data.size());
    return crc && crc == Crc32Update(0xFFFFFFFFu, data.data(), data.size());
  }

 private:
  EntryRecord entry_{};
  MemorySource source_;
  MemorySink sink_{&entry_, Crc32Update};
  PackedInput input_;
  LzDecoder decoder_;
};
