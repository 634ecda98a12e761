// Huffman blocks: splitting a run of tokens into blocks and coding each with the cheapest table
// layout the format offers.
//
// Block header: kind bit 0, symbol count (15 bits, 0 = until the entry ends, allowed only for the
// entry's last block), then either one main table (a selector bit: 0 = all three tables through
// one pre-tree, 1 = all three as length changes) or two main tables (a 9-bit threshold; tables A
// and B through one pre-tree; the repeat-length and distance-slot tables as length changes). With
// two tables, a symbol is coded with table A when the previous main symbol is at most the
// threshold (at the start of a block the previous symbol counts as the threshold), else with B.
//
// Splitting: the tokens are cut into units; a shortest-path search over unit boundaries picks
// the blocks whose estimated cost (entropy plus an estimate of the table cost) is smallest, with
// at most 32767 symbols per block.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include "writer/bit_writer.h"
#include "writer/lz_encoder.h"
#include "writer/filter_analysis.h"
#include "writer/lz_token.h"

// Writes tokens[0..n) as one or more blocks; lastInEntry allows an open-ended last block. Returns
// the number of blocks written. With holdLast (more tokens of the same stretch follow), the
// planned last block is not written: *consumed tells how many tokens were, and the caller
// passes the rest again in front of the next ones, so that blocks run across parse chunks
// (lastInEntry then says whether the stretch runs to the entry's end).
uint32_t WriteHuffmanBlocks(BitWriter& bw, const LzToken* tokens, size_t n, bool lastInEntry,
                            const LzOptions& opt, bool holdLast = false,
                            size_t* consumed = nullptr);

// Estimated size in bits of tokens[0..n) coded as one block, and of bytes[0..n) coded as one
// block of literals alone (entropy and a rough table cost): what a stretch gains by matches.
double EstimateTokenBits(const LzToken* tokens, size_t n);
double EstimateLiteralBits(const uint8_t* bytes, size_t n);

// Writes exactly one block (n <= 32767, or any n with countField 0).
void WriteHuffmanBlock(BitWriter& bw, const LzToken* tokens, size_t n, uint32_t countField,
                       const LzOptions& opt);

// Forces a table layout, for tests: 0 automatic, 1 one table with pre-tree, 2 one table with
// length changes, 3 two tables (with the threshold given).
struct BlockLayoutOverride {
  int layout = 0;
  uint32_t threshold = 255;
};
void SetBlockLayoutOverride(const BlockLayoutOverride& o);

// Writes one multimedia block: its header (kind 1, filter width, initial predictor, channels - 1,
// contexts - 1, 15-bit count) and the n bytes, delta-filtered and range-coded (n <= 32767).
void WriteMultimediaBlock(BitWriter& bw, const uint8_t* data, uint32_t n,
                          const MultimediaParams& p);
