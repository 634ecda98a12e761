// Canonical Huffman tables: building a decoding table from code lengths, decoding symbols, and the
// two ways code lengths are sent in a block header.
//
// Codes are canonical (as in DEFLATE): shorter codes take the numerically smaller values, codes of
// one length are assigned in symbol order, and codes are read most significant bit first. Only
// complete prefix codes are accepted: an over-subscribed or incomplete set of lengths, a length
// above the table's maximum, an alphabet with no used symbol or with one symbol of length 1 all
// fail to build.
//
// Decoding table: a primary table indexed by the next kPrimaryBits bits (or fewer, for a table
// whose maximum is smaller) resolves every code of up to that length in one load. A code that is
// longer shares its first kPrimaryBits bits with at least one other long code, so those bits point
// to a secondary table of 2^(maximum - kPrimaryBits) entries indexed by the following bits.
#pragma once

#include <stdint.h>

#include "codec/packed_input.h"

class HuffmanTable {
 public:
  static constexpr uint32_t kMaxSymbols = 310;
  static constexpr uint32_t kMaxCodeLength = 15;
  static constexpr uint32_t kPrimaryBits = 10;

  // Entry: bits 0..4 the code length, bits 16..31 the symbol; with kSubtableFlag set, bits
  // 16..31 are instead the offset of a secondary table (and the length is 0). The length sits in
  // the low bits so that a decoder can shift its bit buffer by the entry itself: that shift is
  // on the path from one code to the next.
  static constexpr uint32_t kSubtableFlag = 0x100u;
  static constexpr uint32_t kSymbolShift = 16;
  static constexpr uint32_t kLengthMask = 0x1F;
  static uint32_t SymbolOf(uint32_t entry) { return entry >> kSymbolShift; }
  static uint32_t LengthOf(uint32_t entry) { return entry & kLengthMask; }

  // A complete code has at most one secondary table per two symbols that need one: every primary
  // prefix that leads to longer codes carries a subtree with at least two leaves.
  static constexpr uint32_t MaxEntries(uint32_t symbols, uint32_t maxLength) {
    return maxLength <= kPrimaryBits
               ? (1u << maxLength)
               : (1u << kPrimaryBits) + (symbols / 2) * (1u << (maxLength - kPrimaryBits));
  }

  // Returns 1, or 0 when memory is exhausted. With storage given, the table lives there (at
  // least MaxEntries(symbolCount, maxLength) entries, owned by the caller) instead of in memory
  // of its own.
  int Create(uint32_t symbolCount, uint32_t maxLength, uint32_t* storage = nullptr);
  void Destroy();

  // Final entries of symbols above threshold carry flag (a bit between the secondary-table flag
  // and the symbol field) from the next BuildTable on; threshold 0xFFFFFFFF marks none. The LZ
  // decoder marks in each entry which of its two main tables the next symbol uses.
  void SetSymbolFlag(uint32_t threshold, uint32_t flag) {
    flagThreshold_ = threshold;
    flag_ = flag;
  }

  // Builds the decoding table from lengths[]; returns 1, or 0 when the lengths are not a complete
  // prefix code within the maximum length.
  int BuildTable();

  // The table entry for the next bits of the stream (peek word, next bit in bit 31).
  uint32_t Lookup(uint32_t peek) const {
    uint32_t e = entries_[peek >> (32 - primaryBits_)];
    if (e & kSubtableFlag) e = entries_[SymbolOf(e) + ((peek << primaryBits_) >> (32 - subBits_))];
    return e;
  }

  // The same lookup for a table whose maximum length is kMaxCodeLength (every table of the LZ
  // decoder's fast loop), with the primary/secondary split known at compile time.
  static uint32_t LookupLong(const uint32_t* entries, uint32_t peek) {
    uint32_t e = entries[peek >> (32 - kPrimaryBits)];
    if (e & kSubtableFlag)
      e = entries[SymbolOf(e) + ((peek << kPrimaryBits) >> (32 - (kMaxCodeLength - kPrimaryBits)))];
    return e;
  }
  const uint32_t* Entries() const { return entries_; }

  uint32_t SymbolCount() const { return symbolCount_; }
  uint32_t MaxLength() const { return maxLength_; }
  uint8_t* Lengths() { return lengths_; }
  const uint8_t* Lengths() const { return lengths_; }

 private:
  uint32_t symbolCount_ = 0;
  uint32_t maxLength_ = 0;
  uint32_t primaryBits_ = 0;
  uint32_t subBits_ = 0;
  uint32_t flagThreshold_ = 0xFFFFFFFFu;
  uint32_t flag_ = 0;
  uint8_t* lengths_ = nullptr;    // one per symbol, 0 = not used
  uint32_t* entries_ = nullptr;   // MaxEntries(symbolCount, maxLength)
  int ownsEntries_ = 0;
};

static_assert(HuffmanTable::kMaxSymbols < 0x10000, "symbols fit in the entry's 16-bit field");
static_assert(HuffmanTable::MaxEntries(HuffmanTable::kMaxSymbols, HuffmanTable::kMaxCodeLength) <
                  0x10000,
              "secondary table offsets fit in the entry's 16-bit field");
static_assert(HuffmanTable::kMaxCodeLength <= HuffmanTable::kLengthMask &&
                  HuffmanTable::kLengthMask < HuffmanTable::kSubtableFlag,
              "lengths fit in the entry's low bits, below the secondary-table flag");

// Decodes one symbol: looks at the next maximum-length bits and consumes the symbol's length.
inline uint32_t DecodeSymbol(PackedInput& input, const HuffmanTable& table) {
  uint32_t e = table.Lookup(input.PeekBits(32));
  input.SkipBits(HuffmanTable::LengthOf(e));
  return HuffmanTable::SymbolOf(e);
}

// Reads 19 four-bit lengths for the pre-tree (symbols 0..18 in order) and builds it.
int ReadPreTree(PackedInput& input, HuffmanTable& preTree);

// Lengths coded with the pre-tree: 0..15 a length; 16 repeats the previous length 3..6 times (2
// extra bits); 17 is a run of 3..10 zeros (3 bits); 18 a run of 11..138 zeros (7 bits). Runs stop
// at the symbol count. A 16 with no previous length is corrupt. Returns BuildTable's result.
int ReadLengthsWithPreTree(PackedInput& input, const HuffmanTable& preTree, HuffmanTable& table);

// Lengths coded as changes: the first is 4 bits; then 0 = same, 10 = +1, 1100 = -1, 1101 = +2,
// 111xxxx = xxxx. A result outside 0..15 is corrupt. Returns BuildTable's result.
int ReadLengthsDelta(PackedInput& input, HuffmanTable& table);
