// What the LZ compressor keeps of one stream (LzEncoderState's inside): the bytes of the
// window, the match finder over them, the parser's context and the repeat state that the
// decoder keeps too, so that the next entry of a solid stream continues exactly where the last
// one ended. Positions are 32-bit stream positions; buf holds [base, end).
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "writer/lz_encoder.h"
#include "writer/lz_format.h"
#include "writer/lz_parser.h"
#include "writer/match_finder.h"

// Stretches are parsed in chunks of this many bytes, and at most kMaxHeldTokens tokens wait
// for the block plan while the next chunk is parsed.
constexpr uint32_t kParseChunk = 1u << 20;
constexpr size_t kMaxHeldTokens = 3u << 20;

struct LzEncoderState::Impl {
  bool started = false;
  uint32_t windowSize = 0;
  uint32_t maxDistance = 0;
  std::vector<uint8_t> buf;  // stream bytes [base, end)
  uint32_t base = 0;
  uint32_t end = 0;
  std::unique_ptr<MatchFinder> finder;
  std::unique_ptr<lzf::DistanceSlots> slots;
  LzMatchState match;
  LzParseContext ctx{};

  Impl() = default;
  Impl(const Impl& o)
      : started(o.started), windowSize(o.windowSize), maxDistance(o.maxDistance), buf(o.buf),
        base(o.base), end(o.end), match(o.match), ctx(o.ctx) {
    if (o.finder) finder.reset(new MatchFinder(*o.finder));
    if (o.slots) slots.reset(new lzf::DistanceSlots(*o.slots));
  }

  // Appends an entry's bytes to the stream, keeping one window of history before them.
  void Append(const uint8_t* bytes, size_t n) {
    uint32_t keepFrom = end > windowSize ? end - windowSize : 0;
    if (keepFrom > base) {
      buf.erase(buf.begin(), buf.begin() + (keepFrom - base));
      base = keepFrom;
    }
    buf.insert(buf.end(), bytes, bytes + n);
  }

  void Init(const LzOptions& opt) {
    windowSize = opt.dictionarySize;
    slots.reset(new lzf::DistanceSlots(windowSize));
    maxDistance = std::min(windowSize - 1, slots->maxDistance);
    finder.reset(new MatchFinder(opt.finder, windowSize, maxDistance, opt.searchDepth,
                                 opt.niceLength, opt.chainBits, opt.hashBits, opt.goodLength,
                                 opt.pairTable));
    buf.clear();
    base = end = 0;
    match = LzMatchState();
    ctx = LzParseContext{};
  }

  // Where the stream would end after Rebase.
  uint32_t EndAfterRebase() const {
    const uint32_t keepFrom = end > windowSize ? end - windowSize : 0;
    return end - (std::max(base, keepFrom) & ~(windowSize - 1));
  }

  // Moves every position down by whole windows, keeping the last window of history: each
  // position keeps its place in the window ring (and so the decoder's output pieces and the
  // finder's table slots stay as they were).
  void Rebase() {
    const uint32_t keepFrom = end > windowSize ? end - windowSize : 0;
    const uint32_t newBase = std::max(base, keepFrom);
    const uint32_t offset = newBase & ~(windowSize - 1);
    if (!offset) return;
    buf.erase(buf.begin(), buf.begin() + (newBase - base));
    base = newBase - offset;
    end -= offset;
    finder->SetData(buf.data(), base + offset, end + offset);
    finder->Rebase(offset);
    ctx.finderPos = ctx.finderPos > offset ? ctx.finderPos - offset : 0;
    ctx.historyStart = ctx.historyStart > offset ? ctx.historyStart - offset : 0;
  }
};
