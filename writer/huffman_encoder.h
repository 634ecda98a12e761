// Building Huffman codes for the packed stream and sending their code lengths.
//
// Codes are canonical: shorter codes take the numerically smaller values, codes of one length
// are given out in symbol order, and a code is written most significant bit first. The decoder
// accepts only complete prefix codes, so an alphabet with no used symbol or with a single one
// still gets two codes of length 1.
//
// Code lengths travel in one of two ways:
//  - through a 19-symbol pre-tree (lengths 0..15 as they are, 16 = repeat the previous length
//    3..6 times, 17 = 3..10 zeros, 18 = 11..138 zeros); the pre-tree's own lengths are 19
//    four-bit values. Several tables may share one pre-tree.
//  - as changes from one length to the next: the first in 4 bits, then 0 same, 10 +1, 1100 -1,
//    1101 +2, 111xxxx a new 4-bit value.
#pragma once

#include <stdint.h>

#include <vector>

#include "writer/bit_writer.h"

// Optimal length-limited code lengths for freq[0..n) (package-merge). Unused symbols get 0.
void BuildCodeLengths(const uint32_t* freq, uint32_t n, uint32_t maxLength, uint8_t* lengths);

// Counts for a code that is cheaper to send: every stretch of at least four used symbols whose
// counts stay within tolerance (a share of the stretch's mean, at least 2) of its mean gets the
// mean, so that the code gives them one length, which the table sends as a run. Unused symbols
// stay unused and used ones used. The code then costs a little more to use: worth it only where
// the table's bits saved are more, which the caller judges.
void SmoothCountsForRuns(const uint32_t* freq, uint32_t n, double tolerance, uint32_t* out);

// Canonical code values for the lengths.
void CanonicalCodes(const uint8_t* lengths, uint32_t n, uint32_t* codes);

// Bits to send the symbols of freq with the code lengths (no table cost).
uint64_t CodedBits(const uint32_t* freq, const uint8_t* lengths, uint32_t n);

// A table and its codes, built from frequencies.
struct HuffmanCode {
  std::vector<uint8_t> lengths;
  std::vector<uint32_t> codes;
  void Build(const uint32_t* freq, uint32_t n, uint32_t maxLength);
  void Put(BitWriter& bw, uint32_t sym) const { bw.Write(codes[sym], lengths[sym]); }
};

// One or more tables sent with a shared pre-tree.
class PreTreeGroup {
 public:
  void Add(const uint8_t* lengths, uint32_t n);
  // Builds the pre-tree from the items added; call before Bits or Write.
  void Finish();
  uint64_t Bits() const;
  void Write(BitWriter& bw) const;  // the 19 pre-tree lengths, then every item

 private:
  struct Item {
    uint8_t sym;
    uint8_t extra;
  };
  std::vector<Item> items_;
  uint8_t preLengths_[19] = {};
  uint32_t preCodes_[19] = {};
};

uint64_t DeltaLengthsBits(const uint8_t* lengths, uint32_t n);
void WriteLengthsDelta(BitWriter& bw, const uint8_t* lengths, uint32_t n);
