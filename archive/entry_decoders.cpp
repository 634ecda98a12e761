/*
 * Sets up an entry's record and runs its packed bytes through one of two decoders, which share one
 * packed input.
 */
#include "archive/entry_decoders.h"

#include <string.h>

#include "archive/block_format.h"

void StartEntryRecord(EntryRecord* record, uint64_t packedSize, uint64_t unpackedSize) {
  memset(record, 0, sizeof *record);
  record->packedLeft = (int64_t)packedSize;
  record->unpackedSize = record->bytesLeft = unpackedSize;
  // Keeps the low 32 bits only: a size of 4 GiB + 5 becomes 5.
  record->e8FileSize = (uint32_t)unpackedSize;
  record->dataCrc = 0xFFFFFFFFu;
}

int EntryDecoders::Create(PackedSource* source, EntryRecord* record, DecodeSink* sink) {
  if (!input_.Create(source)) return 0;
  // Both decoders are given input_, so it is created first and destroyed last.
  if (!lz_.Create(&input_, record, sink)) {
    input_.Destroy();
    return 0;
  }
  if (!sample_.Create(&input_, record, sink)) {
    lz_.Destroy();
    input_.Destroy();
    return 0;
  }
  return 1;
}

void EntryDecoders::Destroy() {
  sample_.Destroy();
  lz_.Destroy();
  input_.Destroy();
}

void EntryDecoders::Decode(const DecodeTask& task) {
  if (task.method == 5) {
    sample_.DecodeEntry();
    return;
  }
  uint32_t code = DictionaryCode(task.flags);
  // Code 0 gives 32 KiB, code 7 gives 4 MiB; a larger code passes 0.
  uint32_t dictionary = code <= 7 ? 1u << (code + 15) : 0;
  lz_.DecodeEntry(task.filterHeaderPresent, task.flags & FHF_SOLID, dictionary);
}
