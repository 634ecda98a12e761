// What one extraction or test run owns besides the reader's state: the decoders of the main
// thread (entry_decoders.h) with the entry cipher, the decoding threads of the current volume
// (decode_pipeline.h), and the two roles the reader plays for the decoders: the source of packed
// bytes (volume continuation, decryption) and the sink of output bytes (file writing, CRC,
// progress). Created before the extraction loop, destroyed after it.
#pragma once

#include <stdint.h>

#include "archive/entry_decoders.h"
#include "codec/decode_sink.h"
#include "codec/packed_input.h"
#include "crypto/aes.h"

class ArchiveReader;
class DecodePipeline;
struct ArchiveState;
struct EntryInfo;

class ExtractionRun : public PackedSource, public DecodeSink {
 public:
  // 1, or 0 when memory is exhausted (nothing stays allocated).
  int Create(ArchiveReader* reader);
  // Frees the buffers and wipes the cipher context.
  void Destroy();

  // Reads the entry's packed bytes, moving on to the next volume when the entry continues there
  // and its bytes in this volume are used up, and decrypts what was read as one run.
  int32_t ReadPacked(uint8_t* dst, uint32_t length) override;
  // Sets up the cipher key of an encrypted entry, asking for the password when none is held or
  // when askAgain is set. 1, or 0 with the error code set (none when nobody can be asked).
  int SetEntryKey(const EntryInfo* entry, int askAgain);

  int WriteOutput(const uint8_t* data, uint32_t n) override;
  int CountOnly(const uint8_t* data, uint32_t n) override;
  int ReportProgress(uint32_t percent, uint32_t stepBytes) override;
  uint32_t ErrorCode() override;
  void SetError(uint32_t code) override;

  // The next count calls of the sink (writes, counted bytes, progress) do nothing and answer
  // 1: they were made already, by the output of a decoding thread that this thread decodes again
  // (decode_pipeline.cpp). With refusal set, the last of them answers 0 with that error instead,
  // as it did then. Count 0 ends it.
  void Mute(uint32_t count, uint32_t refusal) {
    muted_ = count;
    refusal_ = refusal;
  }

  EntryDecoders decoders;
  DecodePipeline* pipeline = nullptr;  // none: every entry is decoded on this thread

 private:
  int Muted();

  uint32_t muted_ = 0;
  uint32_t refusal_ = 0;
  ArchiveReader* reader_ = nullptr;
  ArchiveState* state_ = nullptr;
  RijndaelContext cipher_;
};
