// LZ decoder.
//
// Stream format (bits read as in packed_input.h: 32-bit little-endian words, top bit first):
//   [filter header]  when the file header says so: 2 bytes of flags (2 = E8 filter, 4 = a delta
//                    filter descriptor follows: type, channels, 32-bit exempt count), each byte
//                    read with GetBits(8).
//   block*           until the entry's unpacked size is produced; every entry starts with one.
//     1 bit kind     1 = multimedia block: width:1 predictor:3 channels-1:2 contexts-1:2
//                        count:15, then the range-coded bytes (range_decoder.h), written straight
//                        into the window and delta-filtered there.
//                    0 = Huffman block: symbols:15 two-tables:1, then the code lengths of the main
//                        table(s), the repeat-length table (25) and the distance-slot table (56).
//   main symbols     0..255 literal; 256 repeat the last repeat-match; 257..260 repeat-match with
//                    the 1st..4th most recent distance; 261..283 short matches of length 2 and 3;
//                    284..307 length slot + distance slot; 308 long match; 309 never sent.
//
// The window is a ring of the dictionary size (a power of two, 32 KiB..4 MiB). It is output in
// pieces: each time the write position reaches the window's end, and once at the end of the
// entry. The output filters (delta, E8) run per piece, so the piece boundaries are part of the
// format and must not change.
//
// Invariants the loops rely on: between symbols, window position < window size; flush position
// <= window size; a match source is taken modulo the window size, so it never leaves the window.
// The fast loop runs only while (a) no symbol can reach the window's end (kMaxMatchLength), (b)
// no symbol can reach the input's refill point (kMaxBitsPerSymbol), and (c) no progress report
// is due and the entry is not complete; the checked path handles one symbol at a time otherwise.
#include "codec/lz_decoder.h"

#include <stdlib.h>
#include <string.h>

#include "codec/decode_paths.h"
#include "codec/e8_filter.h"
#include "codec/filter_worker.h"
#include "codec/lz_format.h"
#include "common/byte_order.h"

// The fast loop's helpers belong inside it: the bit position and window then stay in registers.
#if !defined(ORX_COMPACT_DECODE) && (defined(__GNUC__) || defined(__clang__))
#define ORX_INLINE inline __attribute__((always_inline))
#else
#define ORX_INLINE inline
#endif

namespace {

// The longest copy one symbol can make: a long match or repeat slot 24, GetBits(14) + 257. The
// length slots give at most 224 + 31 + 4 + 1.
constexpr uint32_t kMaxMatchLength = lzf::kMaxMatch;
// The most bits one main symbol can consume: a 15-bit main code, 14 bits of long-match length, a
// 15-bit distance slot and 18 extra distance bits. (A repeat-match needs 15 + 15 + 14.)
constexpr uint32_t kMaxBitsPerSymbol = 15 + 14 + 15 + 18;
static_assert(kMaxMatchLength < LzDecoder::kMinWindow, "a symbol fits in the smallest window");

using lzf::kDistanceSymbols;
using lzf::kLengthBase;
using lzf::kLengthBits;
using lzf::kLongLengthBase;
using lzf::kLongLengthBits;
using lzf::kMainSymbols;
using lzf::kPreTreeSymbols;
using lzf::kRepeatLengthSymbols;
using lzf::kShortBase;
using lzf::kShortBits;

// Offset of main table B from main table A in their shared allocation, which is also the value of
// the entry flag that selects table B for the next symbol.
constexpr uint32_t kMainTableStride = 1u << 13;
static_assert(HuffmanTable::MaxEntries(kMainSymbols, 15) <= kMainTableStride,
              "a main table fits in its half of the shared allocation");
static_assert(kMainTableStride > HuffmanTable::kSubtableFlag &&
                  kMainTableStride < (1u << HuffmanTable::kSymbolShift),
              "the next-table flag lies between the secondary-table flag and the symbol field");

static_assert(lzf::kSlots52.MaxDistance() == LzDecoder::kMaxWindow,
              "the largest distance is the largest window");

// Bit access without the refill check, on a copy of the input position held in registers. Only
// used for stretches that stay below the refill point.
//
// The stream's bits run from bit 31 down in each little-endian 32-bit word, so the 64 bits that
// start at word i are (word[i] << 32) | word[i + 1]: one unaligned 64-bit load rotated by 32.
// The reader keeps the next bits in a 64-bit register, the next one in bit 63, and counts the
// valid ones such that they always end at a word boundary: word `next` is the first word not yet
// counted. Refresh ORs in the two words from `next` on just behind the counted bits and counts the
// whole words that fit, which leaves at least kFastBitsAfterRefresh counted bits (the bits that
// stay uncounted are the stream's own, so OR-ing the same word again later changes nothing). The
// load's address depends only on the previous refresh, not on the codes decoded since, so it is
// off the path from one code to the next. The decoder consumes several fields from one refresh
// and refreshes only where its bit count could run out (see DecodeFast); between two refreshes
// at least one code (of at least 1 bit) is consumed, or the literal loop's TopUp came in between
// (which leaves at most 63 counted bits), so the count is below 64 at every refresh.
// The words read are at most 3 past the consumed position: the stretch stays below the refill
// index (4088), so they lie inside the 4096-word buffer.
constexpr uint32_t kFastBitsAfterRefresh = 64 - 31;

// The 64 stream bits that start at word i, the first in bit 63.
inline uint64_t WordPair(const uint8_t* buffer, uint32_t i) {
  uint64_t v = LoadLe64(buffer + i * 4);
  return (v << 32) | (v >> 32);
}

#if defined(ORX_COMPACT_DECODE)
// The compact paths (32-bit on Windows too): a 32-bit peek word reloaded after every
// field, which takes fewer instructions there than the 64-bit register below.
struct FastBits {
  const uint8_t* buffer;
  uint32_t position;  // bits consumed from the buffer's start
  uint32_t peek;      // the next 32 bits

  FastBits(const uint8_t* b, uint32_t wordIndex, uint32_t bitOffset)
      : buffer(b), position(wordIndex * 32 + bitOffset) {
    Load();
  }
  void Load() { peek = (uint32_t)(WordPair(buffer, position >> 5) << (position & 31) >> 32); }
  void Refresh() {}
  uint32_t Position() const { return position; }
  uint32_t Peek() const { return peek; }
  void Skip(uint32_t n) {
    position += n;
    Load();
  }
  void SkipEntry(uint32_t e) { Skip(HuffmanTable::LengthOf(e)); }
  uint32_t Get(uint32_t n) {
    uint32_t v = peek >> (32 - n);
    Skip(n);
    return v;
  }
};
#else
struct FastBits {
  const uint8_t* buffer;
  uint64_t bits;   // the next bits, the next one in bit 63
  uint32_t count;  // bits of `bits` counted as valid (33..64 after Refresh)
  uint32_t next;   // the first word not yet counted

  // Starts at a bit position (word index, bit offset 0..31), counting only the rest of the first
  // word, so that the first Refresh sees a count below 64.
  FastBits(const uint8_t* b, uint32_t wordIndex, uint32_t bitOffset)
      : buffer(b), bits(WordPair(b, wordIndex) << bitOffset), count(32 - bitOffset),
        next(wordIndex + 1) {}

  void Refresh() {
    bits |= WordPair(buffer, next) >> count;  // count < 64, see above
    const uint32_t words = (64 - count) >> 5;
    next += words;
    count += words * 32;
  }
  // With fewer than 64 counted bits: counts one more word if fewer than 32 are counted, so that
  // 32..63 are counted afterwards; no branch. It never fills the register completely, so a
  // Refresh may follow at once: a run of literals that ends at a match tops up and leaves the
  // match's fields to the Refresh at the top of the main loop, with no code consumed in between
  // (Refresh would shift by 64 if the count were 64).
  void TopUp() {
    bits |= WordPair(buffer, next) >> count;
    next += (count >> 5) ^ 1;  // count < 64: one word if count < 32
    count |= 32;               // count + 32 below 32, unchanged from 32 on
  }
  uint32_t Position() const { return next * 32 - count; }  // bits consumed from the buffer's start
  uint32_t Peek() const { return (uint32_t)(bits >> 32); }
  void Skip(uint32_t n) {
    bits <<= n;
    count -= n;
  }
  // Consumes the code of a table entry. The entry's bits above the length field are zero up to
  // bit 7 (the secondary-table flag is never set in a final entry), so the low six bits of the
  // entry are the length, and a 64-bit shift takes exactly those: no masking on the path from one
  // code to the next.
  void SkipEntry(uint32_t e) {
    bits <<= (e & 63);
    count -= e & 63;
  }
  // 1 <= n <= 32.
  uint32_t Get(uint32_t n) {
    uint32_t v = (uint32_t)(bits >> (64 - n));
    Skip(n);
    return v;
  }
};
#endif

// One decode step on the fast reader, for a table whose maximum length is 15 (all tables but the
// pre-tree): the caller has refreshed the bits so that the code is inside them.
inline uint32_t DecodeFastBits(FastBits& bits, const uint32_t* entries) {
  uint32_t e = HuffmanTable::LookupLong(entries, bits.Peek());
  bits.SkipEntry(e);
  return HuffmanTable::SymbolOf(e);
}

// Match copies in the fast loop may move 8 or 16 bytes at a time, reading and writing up to
// kCopySlack bytes past the match's end; the bytes written there are put back afterwards, so the
// window ends up exactly as the byte-by-byte rule leaves it (past the write position lies older
// history that later matches may still read). The window is allocated kCopySlack bytes longer
// than the largest dictionary, and the fast loop stops kMaxMatchLength + kCopySlack bytes before
// the window's end.
constexpr uint32_t kCopySlack = 16;
constexpr uint32_t kFastMargin = kMaxMatchLength + kCopySlack;
static_assert(kFastMargin < LzDecoder::kMinWindow, "the fast loop runs in every window size");

inline void Copy16(uint8_t* dst, const uint8_t* src) {
  uint8_t t[16];
  memcpy(t, src, 16);
  memcpy(dst, t, 16);
}
inline void Copy8(uint8_t* dst, const uint8_t* src) {
  uint8_t t[8];
  memcpy(t, src, 8);
  memcpy(dst, t, 8);
}

// Copies length bytes from src to dst as the byte-by-byte rule does (dst[i] = src[i] in order).
// Either src is at least 16 bytes behind dst, or src is ahead of (or at) dst: in both cases
// 16-byte steps from the front read only bytes that are final or not yet overwritten.
// dst + length + kCopySlack and src + length + kCopySlack stay inside the window allocation.
inline void CopyForward(uint8_t* dst, const uint8_t* src, uint32_t length) {
  uint8_t tail[kCopySlack];
  memcpy(tail, dst + length, kCopySlack);
  uint32_t i = 0;
  do {
    Copy16(dst + i, src + i);
    i += 16;
  } while (i < length);
  memcpy(dst + length, tail, kCopySlack);
}

// A copy whose source is 1..15 bytes behind: the output repeats the last distance bytes.
inline void CopyPattern(uint8_t* dst, uint32_t length, uint32_t distance) {
  const uint8_t* src = dst - distance;
  if (distance == 1) {
    memset(dst, src[0], length);
    return;
  }
  uint8_t tail[kCopySlack];
  memcpy(tail, dst + length, kCopySlack);
  if (distance >= 8) {
    // 8-byte steps never read bytes that are not yet written.
    uint32_t i = 0;
    do {
      Copy8(dst + i, src + i);
      i += 8;
    } while (i < length);
  } else {
    // One period laid out over 8 bytes, stored every (largest multiple of the distance <= 8)
    // bytes: each store continues the pattern where the previous one's last whole period ended.
    uint8_t pattern[8];
    for (uint32_t k = 0; k < 8; ++k) pattern[k] = src[k % distance];
    const uint32_t step = 8 - 8 % distance;
    uint32_t i = 0;
    do {
      memcpy(dst + i, pattern, 8);
      i += step;
    } while (i < length);
  }
  memcpy(dst + length, tail, kCopySlack);
}

// The same interface over the checked reader.
struct CheckedBits {
  PackedInput* input;
  uint32_t Peek() const { return input->PeekBits(32); }
  void Skip(uint32_t n) { input->SkipBits(n); }
  uint32_t Get(uint32_t n) { return input->GetBits(n); }
  void Refresh() {}
};

// Decoding with a table whose maximum length is 15 (all tables of the main loop).
inline uint32_t Decode(CheckedBits& bits, const uint32_t* entries) {
  uint32_t e = HuffmanTable::LookupLong(entries, bits.Peek());
  bits.Skip(HuffmanTable::LengthOf(e));
  return HuffmanTable::SymbolOf(e);
}
inline uint32_t Decode(FastBits& bits, const uint32_t* entries) {
  return DecodeFastBits(bits, entries);
}

// Extra bits of a length or distance; n may be 0 (the value is then 0 and nothing is read).
inline uint32_t Extra(CheckedBits& bits, uint32_t n) { return n ? bits.Get(n) : 0; }
#if defined(ORX_COMPACT_DECODE)
inline uint32_t Extra(FastBits& bits, uint32_t n) { return n ? bits.Get(n) : 0; }
#else
// 0 <= n <= 18, without a branch: the shift by 63 - n after a shift by 1 gives 0 for n = 0.
inline uint32_t Extra(FastBits& bits, uint32_t n) {
  uint32_t v = (uint32_t)((bits.bits >> 1) >> (63 - n));
  bits.Skip(n);
  return v;
}
#endif

struct Match {
  uint32_t length;
  uint32_t distance;
};

// What match decoding reads besides the bits: the repeat-length and distance-slot tables and the
// dictionary's slot table. The loops copy it into locals, so that it stays in registers (window
// stores may alias any member).
struct MatchTables {
  const uint32_t* repeatLengths;
  const uint32_t* distanceSlots;
  const uint32_t* distanceBase;
  const uint8_t* distanceBits;
  uint32_t slotCount;
};

// Everything a main symbol other than a literal means, as a copy. Returns 0 for symbol 309 or a
// distance slot outside the dictionary's slot table.
template <class Bits, class History>
ORX_INLINE int ReadMatch(Bits& bits, uint32_t symbol, History& h, const MatchTables& t, Match& m) {
  if (symbol < 261) {
    if (symbol == 256) {
      m.length = h.lastLength;
      m.distance = h.lastDistance;
      return 1;
    }
    uint32_t distance = h.recent[(h.ring - symbol) & 3];
    bits.Refresh();
    uint32_t slot = Decode(bits, t.repeatLengths);
    uint32_t length;
    if (slot == 24) {
      length = bits.Get(kLongLengthBits) + kLongLengthBase;
    } else {
      length = kLengthBase[slot] + Extra(bits, kLengthBits[slot]) + 2;
      length += (distance > 16383) + (distance > 262143);
    }
    h.lastLength = m.length = length;
    h.lastDistance = m.distance = distance;
    return 1;
  }
  if (symbol < 284) {
    uint32_t i = symbol - 261;
    m.length = symbol < 269 ? 2 : 3;
    m.distance = kShortBase[i] + Extra(bits, kShortBits[i]) + 1;
    return 1;
  }
  uint32_t length;
  if (symbol < 308) {
    uint32_t slot = symbol - 284;
    length = kLengthBase[slot] + Extra(bits, kLengthBits[slot]) + 4;
  } else if (symbol == 308) {
    length = bits.Get(kLongLengthBits) + kLongLengthBase;
  } else {
    return 0;  // 309
  }
  bits.Refresh();
  uint32_t slot = Decode(bits, t.distanceSlots);
  if (slot >= t.slotCount) return 0;
  uint32_t distance = t.distanceBase[slot] + Extra(bits, t.distanceBits[slot]) + 1;
  length += (uint32_t)(distance > 262143) & (uint32_t)(symbol < 308);  // no branch: unpredictable
  m.length = length;
  m.distance = distance;
  return 1;
}

// Every copy pushes its distance into the ring of recent distances.
template <class History>
inline void PushDistance(History& h, uint32_t distance) {
  h.recent[h.ring & 3] = distance;
  h.ring++;
}

// A copy may only read bytes that this run has written into the window: a non-solid entry starts
// with no history. Distance 0 would read the byte about to be written.
inline int SourceOk(const Match& m, uint64_t available) {
  return m.length == 0 || (m.distance != 0 && m.distance <= available);
}

}  // namespace

uint32_t ProgressPercent(const EntryRecord& entry) {
  int64_t size = (int64_t)entry.unpackedSize;
  if (size == 0) return 0;
  int64_t percent = (int64_t)entry.bytesDone * 100 / size;
  if (percent > 100) percent = 100;
  if (percent < 0) percent = 0;
  return (uint32_t)percent;
}

int LzDecoder::Create(PackedInput* input, EntryRecord* entry, DecodeSink* sink) {
  input_ = input;
  entry_ = entry;
  sink_ = sink;
  window_ = (uint8_t*)calloc(kMaxWindow + kCopySlack, 1);
  staging_ = (uint8_t*)malloc(kMaxWindow);
  blockFilters_ = (DeltaFilterBank*)calloc(1, sizeof(DeltaFilterBank));
  fileFilters_ = (DeltaFilterBank*)calloc(1, sizeof(DeltaFilterBank));
  int ok = window_ && staging_ && blockFilters_ && fileFilters_;
  ok = ok && rangeDecoder_.Create(input, sink);
  ok = ok && preTree_.Create(kPreTreeSymbols, 7);
  mainEntries_ = (uint32_t*)calloc(2 * kMainTableStride, sizeof(uint32_t));
  ok = ok && mainEntries_;
  ok = ok && mainA_.Create(kMainSymbols, 15, mainEntries_);
  ok = ok && mainB_.Create(kMainSymbols, 15, mainEntries_ + kMainTableStride);
  ok = ok && repeatLengths_.Create(kRepeatLengthSymbols, 15);
  ok = ok && distanceSlotTable_.Create(kDistanceSymbols, 15);
  if (!ok) {
    Destroy();
    return 0;
  }
  windowSize_ = 0;  // no entry decoded yet: a solid entry starts from an empty window
  windowPosition_ = flushPosition_ = 0;
  history_ = 0;
  return 1;
}

void LzDecoder::Destroy() {
#if defined(ORX_FILTER_THREAD)
  AbandonFilterThreadPiece();
  FilterWorker::Stop(filterWorker_);
  filterWorker_ = nullptr;
#endif
  free(window_);
  free(staging_);
  free(blockFilters_);
  free(fileFilters_);
  window_ = staging_ = nullptr;
  blockFilters_ = fileFilters_ = nullptr;
  rangeDecoder_.Destroy();
  preTree_.Destroy();
  mainA_.Destroy();
  mainB_.Destroy();
  free(mainEntries_);
  mainEntries_ = nullptr;
  repeatLengths_.Destroy();
  distanceSlotTable_.Destroy();
}

void LzDecoder::Fail() {
  if (sink_->ErrorCode() == 0) sink_->SetError(kErrorBadData);
}

int LzDecoder::DecodeEntry(uint32_t filterHeaderPresent, uint32_t solid, uint32_t dictionarySize) {
  input_->StartEntry();
  if (dictionarySize < kMinWindow || dictionarySize > kMaxWindow ||
      (dictionarySize & (dictionarySize - 1)) != 0) {
    sink_->SetError(kErrorBadData);
    return 0;
  }
  // A solid entry continues the previous entry's ring, which only makes sense with the same
  // window; anything else would leave the positions outside the new ring.
  if (solid && windowSize_ != 0 && windowSize_ != dictionarySize) {
    sink_->SetError(kErrorBadData);
    return 0;
  }
  if (!solid || windowSize_ == 0) {
    windowPosition_ = flushPosition_ = 0;
    memset(&matches_, 0, sizeof(matches_));
    history_ = 0;
  }
  windowSize_ = dictionarySize;
  symbolsLeft_ = 0;
  const uint32_t slots = lzf::DistanceSlotCount(dictionarySize);
  if (slotTable_.count != slots) slotTable_ = lzf::DistanceSlotTable(slots);
  distanceBase_ = slotTable_.base;
  distanceBits_ = slotTable_.bits;
  distanceSlots_ = slots;

  fileFilterOn_ = 0;
  fileFilterSkipping_ = fileFilterExempt_ = fileFilterSeen_ = 0;
  if (filterHeaderPresent) ReadFilterHeader();

  const int64_t unpacked = (int64_t)entry_->unpackedSize;
  useFilterThread_ = 0;
#if defined(ORX_FILTER_THREAD)
  useFilterThread_ = fileFilterOn_ && fileFilters_->FileGroup() != 0 &&
                     entry_->unpackedSize >= filterThreadFrom_ && StartFilterThread();
#endif
  outputPosition_ = 0;
  int64_t lastReported = 0;
  const int64_t interval = unpacked / 100 > 32768 ? unpacked / 100 : 32768;

  while (unpacked - outputPosition_ > 0 && sink_->ErrorCode() == 0) {
    if (outputPosition_ - lastReported >= interval) {
      ReportStep((uint32_t)(outputPosition_ - lastReported));
      lastReported = outputPosition_;
    }
    if (symbolsLeft_ == 0) {
      int kind = ReadLzBlockHeader();
      if (kind == 1 && input_->PastEnd()) kind = 0;
      if (kind == 0) {
        // A bad block header replaces whatever else went wrong while it was read.
        sink_->SetError(kErrorBadData);
        break;
      }
      if (kind == 2) continue;
    }
    // After a block header at least one symbol is decoded before the count is looked at again:
    // a block sent with count 0 wraps and lasts until the entry ends.
    int64_t outLimit = lastReported + interval < unpacked ? lastReported + interval : unpacked;
    // The fast stretch may neither reach the refill point nor consume past the end of the data.
    uint32_t inputBudget = (input_->BitsBeforeRefill() - 1) / kMaxBitsPerSymbol;
    uint64_t dataBudget = input_->BitsLeftInData() / kMaxBitsPerSymbol;
    if (dataBudget < inputBudget) inputBudget = (uint32_t)dataBudget;
    // A stop requested by the progress report takes effect at the next check, after this
    // iteration's one symbol.
    if (inputBudget > 0 && windowPosition_ < windowSize_ - kFastMargin &&
        sink_->ErrorCode() == 0) {
      uint64_t left = symbolsLeft_ ? symbolsLeft_ : (1ull << 32);
      uint32_t budget = left < inputBudget ? (uint32_t)left : inputBudget;
      DecodeFast(budget, outLimit);
#if defined(ORX_FILTER_THREAD)
      if (useFilterThread_) PublishToFilterThread();
#endif
    } else {
      DecodeChecked();
    }
  }

  Flush();
  AbandonFilterThreadPiece();  // only left over when the sink took no more output
  ReportStep((uint32_t)(outputPosition_ - lastReported));
  return sink_->ErrorCode() == 0;
}

void LzDecoder::ReportStep(uint32_t step) {
  entry_->bytesDone += step;
  entry_->lastStepBytes = step;
  sink_->ReportProgress(ProgressPercent(*entry_), step);
}

void LzDecoder::ReadFilterHeader() {
  uint32_t low = input_->GetBits(8);
  if (sink_->ErrorCode()) return;
  uint32_t high = input_->GetBits(8);
  entry_->filterFlags = low + 256 * high;
  if (sink_->ErrorCode() || !(entry_->filterFlags & 4)) return;
  uint8_t d[6];
  for (int i = 0; i < 6; ++i) {
    d[i] = (uint8_t)input_->GetBits(8);
    if (sink_->ErrorCode()) return;
  }
  fileFilterExempt_ = LoadLe32(d + 2);
  fileFilterOn_ = 1;
  fileFilterSkipping_ = 1;
  fileFilterSeen_ = 0;
  fileFilters_->InitFile(d[0], d[1]);  // the bank keeps the filter type and channel count
}

// Returns 0 when the header is bad, 1 for a Huffman block, 2 for a multimedia block (already
// decoded into the window).
int LzDecoder::ReadLzBlockHeader() {
  if (input_->GetBits(1)) return ReadMultimediaBlock() ? 2 : 0;
  symbolsLeft_ = input_->GetBits(15);
  twoTables_ = input_->GetBits(1);
  threshold_ = 0;
  // The table entries carry the choice of the next symbol's table: with two tables, symbols
  // above the threshold are followed by one from table B.
  mainA_.SetSymbolFlag(0xFFFFFFFFu, 0);
  mainB_.SetSymbolFlag(0xFFFFFFFFu, 0);
  if (twoTables_) {
    threshold_ = input_->GetBits(9);
    mainA_.SetSymbolFlag(threshold_, kMainTableStride);
    mainB_.SetSymbolFlag(threshold_, kMainTableStride);
    if (!ReadPreTree(*input_, preTree_)) return 0;
    if (!ReadLengthsWithPreTree(*input_, preTree_, mainA_)) return 0;
    if (!ReadLengthsWithPreTree(*input_, preTree_, mainB_)) return 0;
    if (!ReadLengthsDelta(*input_, repeatLengths_)) return 0;
    if (!ReadLengthsDelta(*input_, distanceSlotTable_)) return 0;
  } else if (input_->GetBits(1) == 0) {
    if (!ReadPreTree(*input_, preTree_)) return 0;
    if (!ReadLengthsWithPreTree(*input_, preTree_, mainA_)) return 0;
    if (!ReadLengthsWithPreTree(*input_, preTree_, repeatLengths_)) return 0;
    if (!ReadLengthsWithPreTree(*input_, preTree_, distanceSlotTable_)) return 0;
  } else {
    if (!ReadLengthsDelta(*input_, mainA_)) return 0;
    if (!ReadLengthsDelta(*input_, repeatLengths_)) return 0;
    if (!ReadLengthsDelta(*input_, distanceSlotTable_)) return 0;
  }
  nextTable_ = 0;  // the block's first symbol uses table A
  return 1;
}

int LzDecoder::ReadMultimediaBlock() {
  uint32_t width = input_->GetBits(1);
  uint32_t predictor = input_->GetBits(3);
  uint32_t channels = input_->GetBits(2) + 1;
  uint32_t contexts = input_->GetBits(2) + 1;
  uint32_t n = input_->GetBits(15);
  // The block is written contiguously from the window position; one that would run past the
  // window's end is corrupt, and so is a byte filter predictor above 4 (there are five).
  if (n > windowSize_ - windowPosition_) return 0;
  if (width == 0 && predictor >= ByteDeltaFilter::kPredictors) return 0;
  uint8_t* block = window_ + windowPosition_;
  if (!rangeDecoder_.DecodeBlock(contexts, block, n) || input_->PastEnd()) return 0;
  blockFilters_->BlockFilter(width, predictor, channels, block, n);
  windowPosition_ += n;
  history_ += n;
  outputPosition_ += n;
  symbolsLeft_ = 0;
  if (windowPosition_ >= windowSize_) Flush();
  windowPosition_ &= windowSize_ - 1;
  return 1;
}

// One match of the fast loop: length bytes at window position p from ring position s (the
// source taken modulo the window size, as the byte-by-byte rule does). Behind the write position
// it is an ordinary overlapping copy; at or ahead of it (the distance reaches into the previous
// pass over the ring) the source is old data, which a forward copy reads before overwriting it.
ORX_INLINE void CopyMatch(uint8_t* window, uint32_t size, uint32_t p, uint32_t s, uint32_t length) {
  uint8_t* dst = window + p;
#if defined(ORX_COMPACT_DECODE)
  // Size-optimised builds (the stubs): the byte-by-byte rule itself, in the fewest bytes.
  for (uint32_t i = 0; i < length; ++i) dst[i] = window[(s + i) & (size - 1)];
#else
  if (s < p) {
    const uint32_t back = p - s;
    if (back >= 16) CopyForward(dst, window + s, length);
    else CopyPattern(dst, length, back);
  } else if (s + length <= size) {
    CopyForward(dst, window + s, length);
  } else {
    for (uint32_t i = 0; i < length; ++i) dst[i] = window[(s + i) & (size - 1)];
  }
#endif
}

// Runs at most budget symbols without any check but the loop condition. The caller guarantees:
// budget x kMaxBitsPerSymbol bits stay below the refill point, and the window position is below
// window size - kFastMargin, which the loop condition keeps true before every symbol.
//
// Bit budget per refresh (at least kFastBitsAfterRefresh = 33 bits): a main code (15) and its
// length bits (at most 14: a long match, or 13 for the short-match distances); a distance-slot
// code (15) and its extra bits (at most 18); a repeat-length code (15) and its bits (at most 14).
// After a literal, further literals are decoded in a loop of their own, which tops the counted
// bits up to at least 32 after every code.
ORX_SPEED_BUILT void LzDecoder::DecodeFast(uint32_t budget, int64_t outLimit) {
  static_assert(15 + 14 <= kFastBitsAfterRefresh && 15 + 18 <= kFastBitsAfterRefresh,
                "every group of fields read after one refresh fits in the fast bits");
  PackedInput::Cursor cursor = input_->SaveCursor();
  FastBits bits(cursor.buffer, cursor.wordIndex, cursor.bitOffset);
  uint8_t* const window = window_;
  const uint32_t size = windowSize_;
  const uint32_t mask = size - 1;
  const uint32_t start = windowPosition_;
  uint32_t pos = start;
  // Stop before the window's end margin and at the output limit, whichever comes first.
  uint64_t end = size - kFastMargin;
  if ((uint64_t)(outLimit - outputPosition_) < end - start) end = start + (outLimit - outputPosition_);
  const uint32_t posEnd = (uint32_t)end;
  const uint64_t historyAtStart = history_;
  const uint32_t* const main = mainEntries_;
  const MatchTables tables{repeatLengths_.Entries(), distanceSlotTable_.Entries(), distanceBase_,
                           distanceBits_, distanceSlots_};
  MatchHistory matches = matches_;
  uint32_t next = nextTable_;
  uint32_t done = 0;
  int corrupt = 0;

  while (done < budget && pos < posEnd) {
    bits.Refresh();
    uint32_t e = HuffmanTable::LookupLong(main + next, bits.Peek());
    bits.SkipEntry(e);
    next = e & kMainTableStride;
    const uint32_t symbol = HuffmanTable::SymbolOf(e);
    ++done;
    if (symbol < 256) {
      window[pos++] = (uint8_t)symbol;
#if !defined(ORX_COMPACT_DECODE)
      // A run of literals stays in this loop. One limit covers both the symbol budget and the
      // window margin (every literal counts one of each).
      const uint32_t symbolsLeft = budget - done, bytesLeft = posEnd - pos;
      uint8_t* const runStart = window + pos;
      uint8_t* const runEnd = runStart + (symbolsLeft < bytesLeft ? symbolsLeft : bytesLeft);
      uint8_t* out = runStart;
      bits.TopUp();
      e = HuffmanTable::LookupLong(main + next, bits.Peek());
      while (out < runEnd && e < (256u << HuffmanTable::kSymbolShift)) {
        // The next code is looked up in the bits as they are after this one is consumed: the
        // top-up only adds bits behind at least 17 counted ones, so it stays off the path from
        // one code to the next, and it needs no branch.
        const uint64_t shifted = bits.bits << (e & 63);
        bits.count -= e & 63;
        next = e & kMainTableStride;
        *out++ = (uint8_t)HuffmanTable::SymbolOf(e);
        bits.bits = shifted;
        bits.TopUp();
        e = HuffmanTable::LookupLong(main + next, (uint32_t)(shifted >> 32));
      }
      const uint32_t run = (uint32_t)(out - runStart);
      done += run;
      pos += run;
#endif
      continue;
    }
    Match m;
    if (!ReadMatch(bits, symbol, matches, tables, m) ||
        !SourceOk(m, historyAtStart + (pos - start))) {
      corrupt = 1;
      break;
    }
    PushDistance(matches, m.distance);
    const uint32_t length = m.length;
    if (length == 0) continue;
    CopyMatch(window, size, pos, (pos - m.distance) & mask, length);
    pos += length;
  }

  input_->RestoreCursor(bits.Position());
  matches_ = matches;
  nextTable_ = next;
  symbolsLeft_ -= done;
  outputPosition_ += pos - start;
  history_ += pos - start;
  windowPosition_ = pos;
  if (corrupt) Fail();
}

// One symbol with every step checked: the input may refill and the window may wrap mid-symbol.
void LzDecoder::DecodeChecked() {
  CheckedBits bits{input_};
  const uint32_t e = HuffmanTable::LookupLong(mainEntries_ + nextTable_, bits.Peek());
  bits.Skip(HuffmanTable::LengthOf(e));
  nextTable_ = e & kMainTableStride;
  const uint32_t symbol = HuffmanTable::SymbolOf(e);
  symbolsLeft_--;
  if (symbol < 256) {
    if (input_->PastEnd()) {
      Fail();
      return;
    }
    Put((uint8_t)symbol);
    outputPosition_ += 1;
    return;
  }
  Match m;
  const MatchTables tables{repeatLengths_.Entries(), distanceSlotTable_.Entries(), distanceBase_,
                           distanceBits_, distanceSlots_};
  if (!ReadMatch(bits, symbol, matches_, tables, m) || !SourceOk(m, history_) ||
      input_->PastEnd()) {
    Fail();
    return;
  }
  PushDistance(matches_, m.distance);
  const uint32_t mask = windowSize_ - 1;
  for (uint32_t i = 0; i < m.length; ++i) Put(window_[(windowPosition_ - m.distance) & mask]);
  outputPosition_ += m.length;
}

void LzDecoder::Put(uint8_t byte) {
  window_[windowPosition_++] = byte;
  history_++;
  if (windowPosition_ >= windowSize_) Flush();
  windowPosition_ &= windowSize_ - 1;
}

void LzDecoder::Flush() {
  if ((int64_t)entry_->bytesLeft <= 0) return;
  if (windowPosition_ == windowSize_ && flushPosition_ == windowSize_) {
    OutputPiece(window_, windowSize_);
    entry_->bytesLeft -= windowSize_;
    flushPosition_ = 0;
    return;
  }
  if (windowPosition_ < flushPosition_) {
    // The data wrapped: the rest of the ring, then its start.
    OutputPiece(window_ + flushPosition_, windowSize_ - flushPosition_);
    OutputPiece(window_, windowPosition_);
    entry_->bytesLeft -= (windowSize_ - flushPosition_) + windowPosition_;
  } else {
    OutputPiece(window_ + flushPosition_, windowPosition_ - flushPosition_);
    entry_->bytesLeft -= windowPosition_ - flushPosition_;
  }
  flushPosition_ = windowPosition_;
}

// One output piece through the filters into the sink. An empty piece changes nothing: the
// filters, the E8 position and the CRC all ignore it.
void LzDecoder::OutputPiece(const uint8_t* data, uint32_t n) {
  if (n == 0) return;
  const int e8 = (entry_->filterFlags & 2) != 0;
  if (!fileFilterOn_ && !e8) {
    sink_->WriteOutput(data, n);
    return;
  }
  if (fileFilterOn_) {
#if defined(ORX_FILTER_THREAD)
    // A piece begun on the filter thread starts where this one does (at the flush position).
    if (pieceInWorker_ && data == filterWorker_->PieceSource()) {
      filterWorker_->FinishPiece(n);
      pieceInWorker_ = 0;
      published_ = 0;
    } else
#endif
      FilterPieceRange(*fileFilters_, data, staging_, 0, n, FilterFrom());
    EndFilteredPiece(n);
  } else {
    memcpy(staging_, data, n);
  }
  if (e8) E8Filter(staging_, n, *entry_);
  sink_->WriteOutput(staging_, n);
}

// Offset in the current piece where the entry filter starts: the leading exempt bytes of the
// entry (a file header, say) pass unchanged, and the channel phase starts at the first filtered
// byte. At or past the piece's end when the whole piece is exempt.
uint32_t LzDecoder::FilterFrom() const {
  return fileFilterSkipping_ ? fileFilterExempt_ - fileFilterSeen_ : 0;
}

void LzDecoder::EndFilteredPiece(uint32_t n) {
  if (!fileFilterSkipping_) return;
  if ((uint64_t)fileFilterSeen_ + n > fileFilterExempt_)
    fileFilterSkipping_ = 0;
  else
    fileFilterSeen_ += n;
}

#if defined(ORX_FILTER_THREAD)
int LzDecoder::StartFilterThread() {
  if (!filterWorker_) filterWorker_ = FilterWorker::Start();
  return filterWorker_ != nullptr;
}

// Hands the bytes decoded since the flush position to the filter thread, in stretches of at
// least filterThreadStretch_ bytes.
void LzDecoder::PublishToFilterThread() {
  const uint32_t start = flushPosition_ == windowSize_ ? 0 : flushPosition_;
  if (windowPosition_ < start) return;
  const uint32_t available = windowPosition_ - start;
  if (available - published_ < filterThreadStretch_) return;
  if (!pieceInWorker_) {
    filterWorker_->BeginPiece(fileFilters_, window_ + start, staging_, FilterFrom());
    pieceInWorker_ = 1;
  }
  filterWorker_->Publish(available);
  published_ = available;
}
#endif

// A piece begun on the filter thread that will not be output: the thread finishes what it was
// given, so that it is idle before the window or the filter state are used again.
void LzDecoder::AbandonFilterThreadPiece() {
#if defined(ORX_FILTER_THREAD)
  if (pieceInWorker_) filterWorker_->FinishPiece(published_);
#endif
  pieceInWorker_ = 0;
  published_ = 0;
}
