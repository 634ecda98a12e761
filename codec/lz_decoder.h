// The LZ decoder: turns the packed stream of an entry (every method except stored and the sample
// codec) into its bytes. The stream format is described at the top of lz_decoder.cpp.
#pragma once

#include <stdint.h>

#include "codec/decode_sink.h"
#include "codec/delta_filter.h"
#include "codec/entry_record.h"
#include "codec/huffman_table.h"
#include "codec/lz_format.h"
#include "codec/packed_input.h"
#include "codec/range_decoder.h"

class FilterWorker;

// Percent of the entry done as the progress report shows it: bytes done x 100 / unpacked size
// (signed 64-bit), at most 100, 0 for an empty entry.
uint32_t ProgressPercent(const EntryRecord& entry);

class LzDecoder {
 public:
  static constexpr uint32_t kMaxWindow = 4u << 20;  // 4 MiB, dictionary code 7
  static constexpr uint32_t kMinWindow = 32u << 10;  // 32 KiB, dictionary code 0

  // Allocates the window, the staging buffer, the tables, the filter banks and the range
  // decoder, once per extraction run. Returns 1, or 0 when memory is exhausted (nothing stays
  // allocated). The references must outlive the decoder.
  int Create(PackedInput* input, EntryRecord* entry, DecodeSink* sink);
  void Destroy();

  // Decodes one entry. filterHeaderPresent: the file header's FilterHeaderPresent byte (non-zero:
  // the stream starts with a filter header). solid: non-zero keeps the window and match history
  // of the previous entry. dictionarySize: 2^(15 + d) for the dictionary code d; codes above 7
  // are rejected as corrupt. The entry record must be set up by the caller (unpacked size, bytes
  // left, CRC 0xFFFFFFFF, the E8 fields). Failures are reported through the sink's error code;
  // the return value is 1 when that code is 0 afterwards.
  int DecodeEntry(uint32_t filterHeaderPresent, uint32_t solid, uint32_t dictionarySize);

  // Entries with an entry-wide delta filter and at least kFilterThreadFrom bytes run the filter
  // on a second thread behind the LZ decoding, where the build has threads (the tool's; the
  // stubs never do). The decoder hands the decoded bytes over in stretches of at least
  // kFilterThreadStretch bytes (each costs a lock and a wake-up), so pieces shorter than that
  // are filtered at their end as without the thread. The output is the same either way; tests
  // lower both limits to cover every path.
  static constexpr uint64_t kFilterThreadFrom = 128u << 10;
  static constexpr uint32_t kFilterThreadStretch = 128u << 10;
  void SetFilterThread(uint64_t fromBytes, uint32_t stretchBytes) {
    filterThreadFrom_ = fromBytes;
    filterThreadStretch_ = stretchBytes;
  }

 private:
  int ReadLzBlockHeader();
  int ReadMultimediaBlock();
  void ReadFilterHeader();
  void DecodeFast(uint32_t budget, int64_t outLimit);
  void DecodeChecked();
  void Put(uint8_t byte);
  void Flush();
  void OutputPiece(const uint8_t* data, uint32_t n);
  uint32_t FilterFrom() const;
  void EndFilteredPiece(uint32_t n);
  int StartFilterThread();
  void PublishToFilterThread();
  void AbandonFilterThreadPiece();
  void ReportStep(uint32_t step);
  void Fail();

  PackedInput* input_ = nullptr;
  EntryRecord* entry_ = nullptr;
  DecodeSink* sink_ = nullptr;

  DeltaFilterBank* blockFilters_ = nullptr;
  DeltaFilterBank* fileFilters_ = nullptr;
  RangeDecoder rangeDecoder_;

  lzf::DistanceSlotTable slotTable_;  // of the current dictionary size
  const uint32_t* distanceBase_ = nullptr;
  const uint8_t* distanceBits_ = nullptr;
  uint32_t distanceSlots_ = 0;

  HuffmanTable preTree_;
  // The two main tables share one allocation, table B kMainTableStride entries after table A.
  // Each entry says which table the next main symbol uses (the flag bit whose value is the
  // stride, set for symbols above the threshold), so the fast loop finds the next table by adding
  // the flag of the entry it just decoded.
  uint32_t* mainEntries_ = nullptr;
  HuffmanTable mainA_;
  HuffmanTable mainB_;
  HuffmanTable repeatLengths_;
  HuffmanTable distanceSlotTable_;
  uint32_t twoTables_ = 0;
  uint32_t threshold_ = 0;
  uint32_t nextTable_ = 0;  // 0: the next main symbol uses table A, kMainTableStride: table B

  // The match history that repeat-matches draw on: the last repeat-match (symbol 256 repeats
  // it) and the four most recent distances in a ring.
  struct MatchHistory {
    uint32_t lastLength;
    uint32_t lastDistance;
    uint32_t recent[4];
    uint32_t ring;
  };
  MatchHistory matches_ = {0, 0, {0, 0, 0, 0}, 0};
  uint32_t symbolsLeft_ = 0;

  uint32_t windowSize_ = 0;
  uint32_t windowPosition_ = 0;
  uint32_t flushPosition_ = 0;
  uint8_t* window_ = nullptr;
  uint8_t* staging_ = nullptr;
  // Bytes written into the window since it last started empty (a non-solid entry). A match may
  // only reach back this far: anything older was never written in this run.
  uint64_t history_ = 0;

  uint32_t fileFilterOn_ = 0;
  uint32_t fileFilterSkipping_ = 0;
  uint32_t fileFilterExempt_ = 0;
  uint32_t fileFilterSeen_ = 0;

  // The filter thread (filter_worker.h): started at the first entry that uses it, kept for the
  // run. useFilterThread_: this entry's pieces go through it; pieceInWorker_: the current piece
  // is begun there, with published_ of its bytes handed over so far.
  FilterWorker* filterWorker_ = nullptr;
  uint64_t filterThreadFrom_ = kFilterThreadFrom;
  uint32_t filterThreadStretch_ = kFilterThreadStretch;
  uint32_t useFilterThread_ = 0;
  uint32_t pieceInWorker_ = 0;
  uint32_t published_ = 0;

  int64_t outputPosition_ = 0;
};
