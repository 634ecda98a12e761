// The compression levels of the LZ compressor as data: one row per level, 1 (fastest) to 5
// (best), of the parameters that a level sets. LzOptions::ForLevel (writer/lz_encoder.h) copies
// a row into the options; everything a level does not choose keeps its LzOptions default. A
// level is tuned by editing its row here, and nothing else.
#pragma once

#include <stdint.h>

#include "writer/lz_encoder.h"

struct LzLevelParams {
  // Window of the stream: matches reach this far back. A larger window finds more repeats in
  // large inputs, but costs the coder more table memory and the decoder more memory to set up.
  uint32_t dictionarySize;
  // Hash chains are fast and find the newest matches; a binary tree finds the longest ones
  // within the search depth at several times the cost per position.
  MatchFinderKind finder;
  // Greedy takes the first good match, lazy lets the next positions beat it, optimal prices
  // every choice: each step finds a few percent smaller streams at a good deal more time.
  ParseKind parse;
  // Chain steps or tree nodes visited per position: deeper finds longer matches, slower.
  uint32_t searchDepth;
  // A match this long is taken at once: lower is faster, higher keeps looking for longer ones.
  uint32_t niceLength;
  // Lazy parse: how many following positions may beat a match (more: smaller, slower).
  uint32_t lazySteps;
  // Optimal parse: extra passes over each window, priced by what the previous pass chose
  // there (each pass: smaller, and about a tenth more time).
  uint32_t optimalPasses;
  // Optimal parse: the running symbol counts are halved once they pass this many symbols. The
  // lower, the faster the prices follow changing data; too low, and they follow noise.
  uint32_t priceDecayAbove;
  // Hash chains: the match length after which a chain walk stops early (shorter: faster).
  uint32_t goodLength;
  // Hash chains: link and head table sizes as powers of two (0: from the window). Tables that
  // stay in the second-level cache make the search fast; matches farther back than the links
  // are then found only as the newest one of their hash.
  uint32_t chainBits;
  uint32_t hashBits;
  // Stand-alone entries shorter than smallEntryBytes search smallEntryDepth deep (0: no such
  // rule): a small entry's time goes mostly into setting up, so a deep search costs it little.
  uint32_t smallEntryBytes;
  uint32_t smallEntryDepth;
  // The finder's table of 2-byte prefixes: length-2 matches, a little smaller, some time.
  bool pairTable;
  // Long literal runs are searched ever more sparsely and not indexed: much faster through
  // incompressible data, at a small loss where matches come back.
  bool sparseLiterals;
  // Blocks consider two main tables with a threshold: smaller blocks, more time to plan.
  bool tryTwoTables;
  // Finer block splitting and more table-mode candidates: smaller, slower to plan.
  bool thoroughBlocks;
  // Code the whole entry with and without the chosen filter and keep the smaller: smaller at
  // about twice the time for filtered entries (tried on threads of their own when large).
  bool compareFilterChoices;
};

// Row level - 1 holds level `level`.
constexpr LzLevelParams kLzLevels[kLzMaxLevel] = {
    // The fast levels 1 to 3 search hash chains whose tables stay in the second-level cache
    // (64 Ki links), have no 2-byte table, and race through incompressible stretches.
    {
        // Level 1.
        .dictionarySize = 1u << 20,
        .finder = MatchFinderKind::kHashChain,
        .parse = ParseKind::kGreedy,
        .searchDepth = 4,
        .niceLength = 24,
        .lazySteps = 2,
        .optimalPasses = 0,
        .priceDecayAbove = 1u << 16,
        .goodLength = 32,
        .chainBits = 16,
        .hashBits = 15,
        .smallEntryBytes = 0,
        .smallEntryDepth = 0,
        .pairTable = false,
        .sparseLiterals = true,
        .tryTwoTables = false,
        .thoroughBlocks = false,
        .compareFilterChoices = false,
    },
    {
        // Level 2.
        .dictionarySize = 2u << 20,
        .finder = MatchFinderKind::kHashChain,
        .parse = ParseKind::kLazy,
        .searchDepth = 8,
        .niceLength = 64,
        .lazySteps = 1,
        .optimalPasses = 0,
        .priceDecayAbove = 1u << 16,
        .goodLength = 32,
        .chainBits = 16,
        .hashBits = 16,
        .smallEntryBytes = 0,
        .smallEntryDepth = 0,
        .pairTable = false,
        .sparseLiterals = true,
        .tryTwoTables = true,
        .thoroughBlocks = false,
        .compareFilterChoices = false,
    },
    {
        // Level 3, the default: deep enough for long repetitive text (a good match cuts the
        // walk short only at 64). Files under 256 KiB search 128 steps (over the corpus's 2,007
        // files of 4-256 KiB: 0.6 % smaller, larger than gzip -9 on 556 instead of 942 of
        // them, about a tenth slower).
        .dictionarySize = 4u << 20,
        .finder = MatchFinderKind::kHashChain,
        .parse = ParseKind::kLazy,
        .searchDepth = 24,
        .niceLength = 256,
        .lazySteps = 1,
        .optimalPasses = 0,
        .priceDecayAbove = 1u << 16,
        .goodLength = 64,
        .chainBits = 16,
        .hashBits = 16,
        .smallEntryBytes = 256u << 10,
        .smallEntryDepth = 128,
        .pairTable = false,
        .sparseLiterals = true,
        .tryTwoTables = true,
        .thoroughBlocks = false,
        .compareFilterChoices = false,
    },
    {
        // Level 4: binary tree and optimal parse.
        .dictionarySize = 4u << 20,
        .finder = MatchFinderKind::kBinaryTree,
        .parse = ParseKind::kOptimal,
        .searchDepth = 32,
        .niceLength = 64,
        .lazySteps = 2,
        .optimalPasses = 0,
        .priceDecayAbove = 1u << 16,
        .goodLength = 32,
        .chainBits = 0,
        .hashBits = 0,
        .smallEntryBytes = 0,
        .smallEntryDepth = 0,
        .pairTable = true,
        .sparseLiterals = false,
        .tryTwoTables = true,
        .thoroughBlocks = false,
        .compareFilterChoices = false,
    },
    {
        // Level 5: a deeper search, a second pass of the optimal parse over each window with
        // prices that follow the data faster, finer blocks, and every filter choice tried.
        .dictionarySize = 4u << 20,
        .finder = MatchFinderKind::kBinaryTree,
        .parse = ParseKind::kOptimal,
        .searchDepth = 128,
        .niceLength = 192,
        .lazySteps = 2,
        .optimalPasses = 1,
        .priceDecayAbove = 16384,
        .goodLength = 32,
        .chainBits = 0,
        .hashBits = 0,
        .smallEntryBytes = 0,
        .smallEntryDepth = 0,
        .pairTable = true,
        .sparseLiterals = false,
        .tryTwoTables = true,
        .thoroughBlocks = true,
        .compareFilterChoices = true,
    },
};
