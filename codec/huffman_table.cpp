/*
 * Turns code lengths into a lookup table that yields a symbol and its length in one or two loads,
 * and reads those lengths from the bit stream. Create must succeed first; each reader then fills
 * Lengths() in place and ends with BuildTable, which derives the codes and writes the entries. The
 * pre-tree has to be built before the lengths coded with it can be read.
 */
#include "codec/huffman_table.h"

#include <stdlib.h>
#include <string.h>

int HuffmanTable::Create(uint32_t symbolCount, uint32_t maxLength, uint32_t* storage) {
  if (symbolCount == 0 || symbolCount > kMaxSymbols || maxLength == 0 ||
      maxLength > kMaxCodeLength)
    return 0;
  symbolCount_ = symbolCount;
  maxLength_ = maxLength;
  // A maximum of 7 gives 7 primary and 0 secondary bits; 15 gives 10 and 5.
  primaryBits_ = maxLength < kPrimaryBits ? maxLength : kPrimaryBits;
  subBits_ = maxLength - primaryBits_;
  lengths_ = (uint8_t*)calloc(symbolCount, 1);
  // Recorded before the allocation check, so that a failed Create does not free the caller's
  // storage.
  ownsEntries_ = storage == nullptr;
  entries_ = storage ? storage
                     : (uint32_t*)calloc(MaxEntries(symbolCount, maxLength), sizeof(uint32_t));
  if (!lengths_ || !entries_) {
    Destroy();
    return 0;
  }
  return 1;
}

// Nulling the pointers lets this run again after a failed Create has already called it.
void HuffmanTable::Destroy() {
  free(lengths_);
  if (ownsEntries_) free(entries_);
  lengths_ = nullptr;
  entries_ = nullptr;
}

int HuffmanTable::BuildTable() {
  uint32_t count[kMaxCodeLength + 1] = {0};
  for (uint32_t s = 0; s < symbolCount_; ++s) {
    // Checked before use: the length indexes count[], and a larger one would make the shift below
    // negative.
    if (lengths_[s] > maxLength_) return 0;
    count[lengths_[s]]++;
  }
  // Kraft sum in units of 2^-maxLength: a complete code fills exactly 2^maxLength.
  uint32_t filled = 0;
  for (uint32_t len = 1; len <= maxLength_; ++len) filled += count[len] << (maxLength_ - len);
  if (filled != (1u << maxLength_)) return 0;

  // First canonical code of each length.
  uint32_t next[kMaxCodeLength + 2];
  uint32_t code = 0;
  // Unused symbols were counted under length 0 and must not shift the first code. Lengths 2, 1, 2
  // then give the codes 10, 0, 11.
  count[0] = 0;
  for (uint32_t len = 1; len <= maxLength_; ++len) {
    code = (code + count[len - 1]) << 1;
    next[len] = code;
  }

  const uint32_t primarySize = 1u << primaryBits_;
  const uint32_t subSize = 1u << subBits_;
  uint32_t subUsed = primarySize;
  const uint32_t capacity = MaxEntries(symbolCount_, maxLength_);
  // Codes arrive in symbol order, not code order, so a primary slot is marked empty first and
  // gets its secondary table when the first long code with that prefix shows up.
  for (uint32_t i = 0; i < primarySize; ++i) entries_[i] = 0;

  for (uint32_t s = 0; s < symbolCount_; ++s) {
    uint32_t len = lengths_[s];
    if (len == 0) continue;
    uint32_t c = next[len]++;
    uint32_t entry = (s << kSymbolShift) | len | (s > flagThreshold_ ? flag_ : 0);
    if (len <= primaryBits_) {
      // A short code fills every slot that begins with it: with 10 primary bits, code 10 (length
      // 2) fills slots 512..767.
      uint32_t first = c << (primaryBits_ - len);
      uint32_t n = 1u << (primaryBits_ - len);
      for (uint32_t i = 0; i < n; ++i) entries_[first + i] = entry;
    } else {
      uint32_t prefix = c >> (len - primaryBits_);
      if (!(entries_[prefix] & kSubtableFlag)) {
        if (subUsed + subSize > capacity) return 0;  // cannot happen for a complete code
        entries_[prefix] = kSubtableFlag | (subUsed << kSymbolShift);
        subUsed += subSize;
      }
      uint32_t base = SymbolOf(entries_[prefix]);
      // The bits after the prefix select the place in the secondary table. With maximum 15, a
      // 12-bit code keeps 2 low bits here and fills 8 of the 32 entries.
      uint32_t low = c & ((1u << (len - primaryBits_)) - 1);
      uint32_t first = low << (maxLength_ - len);
      uint32_t n = 1u << (maxLength_ - len);
      for (uint32_t i = 0; i < n; ++i) entries_[base + first + i] = entry;
    }
  }
  return 1;
}

int ReadPreTree(PackedInput& input, HuffmanTable& preTree) {
  uint8_t* lengths = preTree.Lengths();
  // Four bits can carry up to 15; BuildTable rejects values above the pre-tree's own maximum.
  for (uint32_t i = 0; i < preTree.SymbolCount(); ++i) lengths[i] = (uint8_t)input.GetBits(4);
  return preTree.BuildTable();
}

int ReadLengthsWithPreTree(PackedInput& input, const HuffmanTable& preTree, HuffmanTable& table) {
  uint8_t* lengths = table.Lengths();
  const uint32_t count = table.SymbolCount();
  uint32_t i = 0;
  while (i < count) {
    uint32_t c = DecodeSymbol(input, preTree);
    if (c < 16) {
      lengths[i++] = (uint8_t)c;
    } else if (c == 16) {
      if (i == 0) return 0;  // nothing to repeat
      uint32_t run = 3 + input.GetBits(2);
      uint8_t previous = lengths[i - 1];
      while (run-- && i < count) lengths[i++] = previous;
    } else {
      uint32_t run = c == 17 ? 3 + input.GetBits(3) : 11 + input.GetBits(7);
      while (run-- && i < count) lengths[i++] = 0;
    }
  }
  return table.BuildTable();
}

int ReadLengthsDelta(PackedInput& input, HuffmanTable& table) {
  uint8_t* lengths = table.Lengths();
  const uint32_t count = table.SymbolCount();
  // Signed, so that a step of -1 from 0 is caught by the range check instead of wrapping.
  int32_t length = (int32_t)input.GetBits(4);
  lengths[0] = (uint8_t)length;
  for (uint32_t i = 1; i < count; ++i) {
    if (input.GetBits(1)) {
      if (!input.GetBits(1)) {
        length += 1;  // 10
      } else if (input.GetBits(1)) {
        length = (int32_t)input.GetBits(4);  // 111xxxx
      } else {
        length += input.GetBits(1) ? 2 : -1;  // 1101, 1100
      }
      if (length < 0 || length > 15) return 0;
    }
    lengths[i] = (uint8_t)length;
  }
  return table.BuildTable();
}
