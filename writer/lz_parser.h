// Parsing: choosing the literals and matches that cover a stretch of the input.
//
// Three strategies, by level:
//  - greedy: at each position the match with the best estimated gain, else a literal;
//  - lazy: as greedy, but a match is put off for up to lazySteps positions while a later one
//    promises more;
//  - optimal: a forward shortest-path search over windows of a few thousand positions, where
//    every literal, every repeat of the four recent distances (and symbol 256), and every match
//    length of every found distance is an edge priced by the current code statistics. The decoder
//    state (recent distances, last repeat-match) travels along each path, so repeat-matches are
//    priced exactly as they would be coded.
// Prices are in 1/16 bit and come from running symbol counts, refreshed as parsing goes on.
#pragma once

#include <stdint.h>

#include <vector>

#include "writer/lz_encoder.h"
#include "writer/lz_token.h"
#include "writer/match_finder.h"

struct LzPrices {
  static constexpr uint32_t kInfinite = 0x3FFFFFFF;
  uint32_t main[lzf::kMainSymbols];
  uint32_t repeatLength[lzf::kRepeatLengthSymbols];
  uint32_t distance[lzf::kDistanceSymbols];
  // Derived: price of a slot length value 0..255 (symbol + extra) and of a repeat length value.
  uint32_t slotLength[256];
  uint32_t repLength[256];
  // Average price of a literal under the counts the prices came from: what the greedy and lazy
  // parsers weigh a match's length against.
  uint32_t literalAverage = 8 * 16;

  void SetDefaults(const uint8_t* sample, size_t n);
  void FromCounts(const uint32_t* mainCounts, const uint32_t* repCounts,
                  const uint32_t* distCounts);
  void Derive();
};

// Running symbol counts, decayed so that prices follow the data.
struct LzStatistics {
  uint32_t main[lzf::kMainSymbols] = {};
  uint32_t repeatLength[lzf::kRepeatLengthSymbols] = {};
  uint32_t distance[lzf::kDistanceSymbols] = {};
  uint64_t total = 0;
  void Add(const LzToken& t);
  void Decay();
};

struct LzParseContext {
  MatchFinder* finder;
  const uint8_t* data;     // stream bytes; data[p - base] is the byte at position p
  uint32_t base;
  uint32_t historyStart;   // first position a match may reach back to
  uint32_t finderPos;      // next position the finder has not seen
  uint32_t maxDistance;
  const lzf::DistanceSlots* slots;
  LzMatchState* state;
  LzPrices prices;
  LzStatistics stats;
  bool pricesReady = false;
  uint64_t tokensSinceRefresh = 0;
};

// Parses positions [begin, end) (no match runs past end) and appends the tokens. The finder must
// have seen every position before begin.
void ParseRange(LzParseContext& ctx, const LzOptions& opt, uint32_t begin, uint32_t end,
                std::vector<LzToken>& out);

// Appends positions [begin, end) as literals, without searching them; the finder does not index
// them either (the fast levels use this for sampled data whose literals code better than any
// matches would), so later matches into the stretch are found only by the repeat distances.
void AppendLiterals(LzParseContext& ctx, uint32_t begin, uint32_t end, std::vector<LzToken>& out);
