// The decoders one thread runs entries through: the packed input and, behind it, the LZ decoder
// and the sample decoder. The extraction run has one set, each decoding thread its own (a
// solid stream's window lives in the set that decodes it).
#pragma once

#include <stdint.h>

#include "codec/decode_sink.h"
#include "codec/entry_record.h"
#include "codec/lz_decoder.h"
#include "codec/packed_input.h"
#include "codec/sample_decoder.h"

// What decoding an entry's data needs from its header.
struct DecodeTask {
  uint64_t dataOffset;  // file offset of the packed data
  uint64_t packedSize;
  uint64_t unpackedSize;
  uint32_t method;      // 1..4 LZ, 5 sample (0, stored, is a plain copy done by the loop)
  uint32_t flags;       // the file header's flags: FHF_SOLID and the dictionary code
  uint32_t filterHeaderPresent;
};

// Clears the entry record for an entry of these sizes: nothing done, CRC register all ones.
void StartEntryRecord(EntryRecord* record, uint64_t packedSize, uint64_t unpackedSize);

class EntryDecoders {
 public:
  // 1, or 0 when memory is exhausted (nothing stays allocated).
  int Create(PackedSource* source, EntryRecord* record, DecodeSink* sink);
  void Destroy();
  // Runs the entry's decoder on a record that StartEntryRecord has set up; the source must be
  // at the entry's packed data.
  void Decode(const DecodeTask& task);

 private:
  PackedInput input_;
  LzDecoder lz_;
  SampleDecoder sample_;
};
