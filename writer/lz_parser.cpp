#include "writer/lz_parser.h"

#include <math.h>
#include <string.h>

#include <algorithm>

namespace {

constexpr uint32_t kBit = 16;  // price units per bit

// The added half keeps an unseen symbol's price finite: 0 of 4096 gives 0.5/4097, about 13 bits or
// 208 units. The clamp then holds the result between one bit and the longest code assumed for that
// table.
uint32_t PriceOf(uint64_t count, uint64_t total, uint32_t maxBits) {
  double p = (count + 0.5) / (double)(total + 1);
  double bits = -log2(p);
  if (bits < 1) bits = 1;  // no Huffman code is shorter than one bit
  if (bits > maxBits) bits = maxBits;
  return (uint32_t)(bits * kBit + 0.5);
}

// Compares eight bytes at a time. On a little-endian machine the lowest set bit of the XOR lies in
// the first differing byte, so a lowest bit of 16 means two more equal bytes. No read goes past
// limit, and the two ranges may overlap, as they do for a distance shorter than the match.
inline uint32_t CommonLength(const uint8_t* a, const uint8_t* b, uint32_t limit) {
  uint32_t len = 0;
  while (len + 8 <= limit) {
    uint64_t x, y;
    memcpy(&x, a + len, 8);
    memcpy(&y, b + len, 8);
    if (x != y) return len + (__builtin_ctzll(x ^ y) >> 3);
    len += 8;
  }
  while (len < limit && a[len] == b[len]) ++len;
  return len;
}

}  // namespace

// Literal prices come from the sample's histogram. The match prices are fixed guesses that favour
// recent distances, and they hold until FromCounts replaces them.
void LzPrices::SetDefaults(const uint8_t* sample, size_t n) {
  uint32_t counts[256] = {};
  for (size_t i = 0; i < n; ++i) counts[sample[i]]++;
  for (int i = 0; i < 256; ++i) main[i] = PriceOf(counts[i], n, 15);
  uint64_t weighted = 0;
  for (int i = 0; i < 256; ++i) weighted += (uint64_t)counts[i] * main[i];
  literalAverage = n ? (uint32_t)(weighted / n) : 8 * kBit;
  // Matches: a rough share of the symbol space until real counts exist.
  for (uint32_t s = 256; s < lzf::kMainSymbols; ++s) main[s] = 9 * kBit;
  main[lzf::kSymRepeatLast] = 8 * kBit;
  for (uint32_t k = 0; k < 4; ++k) main[lzf::kSymRepeat0 + k] = (7 + k) * kBit;
  for (uint32_t s = 0; s < lzf::kRepeatLengthSymbols; ++s) repeatLength[s] = (2 + s / 4) * kBit;
  for (uint32_t s = 0; s < lzf::kDistanceSymbols; ++s) distance[s] = (4 + s / 12) * kBit;
  Derive();
}

// Totals are summed afresh from the counts, because the running total in LzStatistics drifts from
// them once Decay has rounded.
void LzPrices::FromCounts(const uint32_t* mc, const uint32_t* rc, const uint32_t* dc) {
  uint64_t tm = 0, tr = 0, td = 0;
  for (uint32_t s = 0; s < lzf::kMainSymbols; ++s) tm += mc[s];
  for (uint32_t s = 0; s < lzf::kRepeatLengthSymbols; ++s) tr += rc[s];
  for (uint32_t s = 0; s < lzf::kDistanceSymbols; ++s) td += dc[s];
  for (uint32_t s = 0; s < lzf::kMainSymbols; ++s) main[s] = PriceOf(mc[s], tm, 15);
  uint64_t weighted = 0, literals = 0;
  for (uint32_t s = 0; s < 256; ++s) {
    weighted += (uint64_t)mc[s] * main[s];
    literals += mc[s];
  }
  // With no literals counted, the earlier average stays, which also avoids a division by zero.
  if (literals) literalAverage = (uint32_t)(weighted / literals);
  for (uint32_t s = 0; s < lzf::kRepeatLengthSymbols; ++s) repeatLength[s] = PriceOf(rc[s], tr, 12);
  for (uint32_t s = 0; s < lzf::kDistanceSymbols; ++s) distance[s] = PriceOf(dc[s], td, 12);
  Derive();
}

// Folds slot price and extra bits into one lookup per length value, so it has to run after each
// change to main or repeatLength. Value 20, for example, falls in slot 12 with 2 extra bits and
// costs main[296] plus 32 units.
void LzPrices::Derive() {
  for (uint32_t v = 0; v < 256; ++v) {
    uint32_t s = lzf::LengthSlot(v);
    slotLength[v] = main[lzf::kSymLengthSlot0 + s] + lzf::kLengthBits[s] * kBit;
    repLength[v] = repeatLength[s] + lzf::kLengthBits[s] * kBit;
  }
}

// The sub field is a repeat-length slot for symbols 257..260 and a distance slot from 284 up.
// Symbol 256 and the short matches carry their whole choice in the main symbol and plain extra
// bits, so they count there alone.
void LzStatistics::Add(const LzToken& t) {
  main[t.sym]++;
  total++;
  if (t.sym >= lzf::kSymRepeat0 && t.sym < lzf::kSymShort2) repeatLength[t.sub]++;
  else if (t.sym >= lzf::kSymLengthSlot0) distance[t.sub]++;
}

// Rounding up keeps a symbol that was seen once at a count of 1 instead of letting it fall back to
// unseen.
void LzStatistics::Decay() {
  for (auto& c : main) c = (c + 1) / 2;
  for (auto& c : repeatLength) c = (c + 1) / 2;
  for (auto& c : distance) c = (c + 1) / 2;
  total /= 2;
}

namespace {

struct Parser {
  LzParseContext& ctx;
  const LzOptions& opt;
  // A reference into the context, so refreshed prices take effect at once, in the middle of a
  // parse too.
  const LzPrices& pr;
  explicit Parser(LzParseContext& c, const LzOptions& o) : ctx(c), opt(o), pr(c.prices) {}

  const uint8_t* At(uint32_t p) const { return ctx.data + (p - ctx.base); }

  uint32_t DistPrice(uint32_t dist) const {
    uint32_t s = ctx.slots->Slot(dist);
    return pr.distance[s] + ctx.slots->bits[s] * kBit;
  }

  // Price of a normal match; distPrice precomputed for dist.
  uint32_t NormalPrice(uint32_t len, uint32_t dist, uint32_t distPrice) const {
    // Lengths 2 and 3 have their distance in the symbol's own extra bits, so distPrice is not
    // used. Length 3 at distance 100 is symbol 276 with 6 extra bits. Beyond distance 256 or 16384
    // respectively there is no such symbol and the price is infinite.
    if (len == 2 || len == 3) {
      uint32_t sym;
      if (!lzf::ShortMatchSymbol(len, dist, &sym)) return LzPrices::kInfinite;
      return pr.main[sym] + lzf::kShortBits[sym - lzf::kSymShort2] * kBit;
    }
    uint32_t bonus = lzf::MatchLengthBonus(dist);
    uint32_t best = LzPrices::kInfinite;
    if (len >= 4 + bonus && len - 4 - bonus <= 255) best = pr.slotLength[len - 4 - bonus] + distPrice;
    // Lengths 257 to 259 (260 with the bonus) fit both the slot form and the long form, so the
    // cheaper one counts.
    if (len >= lzf::kLongLengthBase) {
      uint32_t p = pr.main[lzf::kSymLong] + lzf::kLongLengthBits * kBit + distPrice;
      if (p < best) best = p;
    }
    return best;
  }

  // No distance is priced, since k names it. The bonus raises the shortest codable length: at
  // distance 20000 it is 1, so a 2-byte repeat is infinite and 3 bytes is the minimum.
  uint32_t RepPrice(uint32_t k, uint32_t len, uint32_t dist) const {
    uint32_t bonus = lzf::RepeatLengthBonus(dist);
    uint32_t base = pr.main[lzf::kSymRepeat0 + k];
    uint32_t best = LzPrices::kInfinite;
    if (len >= 2 + bonus && len - 2 - bonus <= 255) best = base + pr.repLength[len - 2 - bonus];
    if (len >= lzf::kLongLengthBase) {
      uint32_t p = base + pr.repeatLength[lzf::kRepeatLongSlot] + lzf::kLongLengthBits * kBit;
      if (p < best) best = p;
    }
    return best;
  }

  // Bounds how far back a match may start; callers check recent distances against it before they
  // read at cur - d.
  uint32_t MaxBack(uint32_t pos) const {
    uint32_t avail = pos - ctx.historyStart;
    return avail < ctx.maxDistance ? avail : ctx.maxDistance;
  }

  uint32_t FindAt(uint32_t pos, uint32_t limit, LzMatch* m) {
    // The finder sees each position once, in order.
    uint32_t n = ctx.finder->Find(pos, limit, m);
    ctx.finderPos = pos + 1;
    // Drop matches that reach before the history (possible only at a stream start).
    uint32_t maxBack = MaxBack(pos);
    // Compacts in place and keeps the order, which ParseOptimal relies on when it takes the last
    // match as the longest.
    uint32_t k = 0;
    for (uint32_t i = 0; i < n; ++i)
      if (m[i].dist <= maxBack) m[k++] = m[i];
    return k;
  }

  // Indexes the positions that a match covers. It does nothing when the finder is already there,
  // for instance after a look ahead.
  void SkipTo(uint32_t pos) {
    if (ctx.finderPos < pos) {
      ctx.finder->SkipRange(ctx.finderPos, pos);
      ctx.finderPos = pos;
    }
  }

  // Has to be called in stream order: a match token is made against the recent distances in
  // ctx.state, and the next choice is priced against the state it leaves.
  void Emit(uint32_t form, uint32_t len, uint32_t dist, std::vector<LzToken>& out) {
    LzToken t;
    if (form == 0xFF) t = LiteralToken(*At(dist));  // dist carries the position for literals
    else if (!MakeMatchToken(*ctx.state, *ctx.slots, form, len, dist, false, &t)) {
      // A form that the path search priced must be codable; fall back to a normal match.
      MakeMatchToken(*ctx.state, *ctx.slots, kFormNormal, len, dist, false, &t);
    }
    out.push_back(t);
    ctx.stats.Add(t);
  }

  void RefreshPrices() {
    if (ctx.stats.total > 4096) {
      ctx.prices.FromCounts(ctx.stats.main, ctx.stats.repeatLength, ctx.stats.distance);
      if (ctx.stats.total > opt.priceDecayAbove) ctx.stats.Decay();
    }
  }

  // --- greedy and lazy -------------------------------------------------------------------

  struct Choice {
    uint32_t form = 0xFF;  // 0xFF: literal
    uint32_t len = 1;
    uint32_t dist = 0;
    int32_t gain = 0;
  };

  // Gain is what the match saves over sending its bytes as literals: 6 bytes at 128 units each
  // against a price of 320 gives 448. A choice starts as a literal with gain 0, so a match that
  // saves nothing is never taken.
  Choice Best(uint32_t pos, uint32_t end) {
    LzMatch m[MatchFinder::kMaxMatches];
    uint32_t limit = std::min<uint32_t>(end - pos, lzf::kMaxMatch);
    uint32_t n = FindAt(pos, std::min(limit, opt.niceLength), m);
    Choice best;
    const int32_t lit = opt.sparseLiterals ? (int32_t)pr.literalAverage : 8 * kBit;
    const LzMatchState& st = *ctx.state;
    const uint8_t* cur = At(pos);
    uint32_t maxBack = MaxBack(pos);
    for (uint32_t k = 0; k < 4; ++k) {
      uint32_t d = st.Rep(k);
      // Zero marks an unused entry, and a distance beyond maxBack would read before the history.
      if (d == 0 || d > maxBack) continue;
      uint32_t len = CommonLength(cur, cur - d, limit);
      if (len < 2) continue;
      uint32_t form = kFormRep0 + k;
      uint32_t price = RepPrice(k, len, d);
      // Same distance and length as the last repeat-match: symbol 256 says both, with no length to
      // pay for.
      if (st.lastDistance == d && st.lastLength == len) {
        form = kFormLast;
        price = pr.main[lzf::kSymRepeatLast];
      }
      if (price >= LzPrices::kInfinite) continue;
      int32_t gain = (int32_t)len * lit - (int32_t)price;
      if (gain > best.gain) best = {form, len, d, gain};
    }
    for (uint32_t i = n; i-- > 0;) {
      uint32_t len = m[i].len, d = m[i].dist;
      // The finder was asked for at most niceLength bytes, so a match that reached this cap is
      // measured on to its real length.
      if (len >= opt.niceLength && len < limit) len = CommonLength(cur, cur - d, limit);
      uint32_t price = NormalPrice(len, d, DistPrice(d));
      if (price >= LzPrices::kInfinite) continue;
      int32_t gain = (int32_t)len * lit - (int32_t)price;
      if (gain > best.gain) best = {kFormNormal, len, d, gain};
    }
    return best;
  }

  // Literals in a row after which a stretch counts as incompressible for the search depth.
  static constexpr uint32_t kNoiseRun = 256;

  void ParseLazy(uint32_t begin, uint32_t end, std::vector<LzToken>& out) {
    SkipTo(begin);
    uint32_t pos = begin;
    const uint32_t steps = opt.parse == ParseKind::kGreedy ? 0 : opt.lazySteps;
    uint32_t literalRun = 0;
    // Deep in an incompressible stretch the fast levels also walk their chains a quarter as far:
    // what a long walk finds there is rarely worth its cost.
    const uint32_t depth = ctx.finder->Depth();
    const uint32_t noiseDepth = std::max<uint32_t>(4, depth / 4);
    while (pos < end) {
      // Counts turns of this loop, not tokens, since one turn may emit several literals. The
      // counter lives in the context and runs on across calls.
      if (ctx.tokensSinceRefresh++ >= 16384) {
        ctx.tokensSinceRefresh = 0;
        RefreshPrices();
      }
      Choice c = Best(pos, end);
      if (c.form == 0xFF) {
        // Incompressible stretches: after many literals in a row, search only every few
        // positions, as the chance of a match is small. The thorough levels still index the
        // positions in between; the fast ones skip them too and widen the stride sooner.
        uint32_t run = ++literalRun;
        if (opt.sparseLiterals && run == kNoiseRun) ctx.finder->SetDepth(noiseDepth);
        // The run counts failed searches, not literals. On the sparse levels the stride is 2 at
        // run 100 and reaches its cap of 6 at 224; on the others it is 2 at run 320 and 8 from
        // 704.
        uint32_t stride;
        if (opt.sparseLiterals)
          stride = run < 64 ? 1 : std::min<uint32_t>(1 + ((run - 64) >> 5), 6);
        else
          stride = run < 256 ? 1 : std::min<uint32_t>(1 + ((run - 256) >> 6), 8);
        for (uint32_t k = 0; k < stride && pos < end; ++k) {
          Emit(0xFF, 1, pos, out);
          pos++;
        }
        // Moving finderPos by hand leaves the strided positions out of the index, so later matches
        // cannot start there.
        if (opt.sparseLiterals && stride > 1) ctx.finderPos = pos;
        else SkipTo(pos);
        continue;
      }
      // A short match amid noise does not end an incompressible stretch.
      if (!opt.sparseLiterals || c.len >= 5) {
        if (literalRun >= kNoiseRun) ctx.finder->SetDepth(depth);
        literalRun = 0;
      }
      uint32_t s = 0;
      while (s < steps && c.len < opt.niceLength / 2 && pos + 1 < end) {
        // This search also indexes pos + 1. If the later match is refused, SkipTo carries on from
        // pos + 2, which a match of at least 2 bytes never falls short of.
        Choice next = Best(pos + 1, end);
        // Worth waiting when the later match gains more than the literal it costs.
        if (next.form != 0xFF && next.gain > c.gain + (int32_t)(kBit * 4)) {
          Emit(0xFF, 1, pos, out);
          pos++;
          c = next;
          s++;
        } else {
          break;
        }
      }
      Emit(c.form, c.len, c.dist, out);
      pos += c.len;
      SkipTo(pos);
    }
    // The depth belongs to the finder, which outlives this call, so a range that ends inside a
    // noisy stretch must put it back.
    ctx.finder->SetDepth(depth);
  }

  // --- optimal ---------------------------------------------------------------------------

  struct Node {
    uint32_t price;
    uint32_t len;   // step that reaches this node (0: none)
    uint32_t dist;
    uint8_t form;   // 0xFF literal
    // Match state along the cheapest path to this node; filled in only when the forward loop
    // reaches it.
    LzMatchState st;
  };
  std::vector<Node> nodes;

  // Only a strictly lower price replaces a step, so on a tie the candidate tried first stays.
  void Relax(uint32_t at, uint32_t price, uint32_t len, uint32_t dist, uint8_t form) {
    Node& n = nodes[at];
    if (price < n.price) {
      n.price = price;
      n.len = len;
      n.dist = dist;
      n.form = form;
    }
  }

  // Follows the steps back from endIndex to node 0, then emits them front to back, so that
  // ctx.state advances as it did along the path. An endIndex of 0 emits nothing.
  void Backtrack(uint32_t origin, uint32_t endIndex, std::vector<LzToken>& out) {
    std::vector<uint32_t> path;
    for (uint32_t i = endIndex; i > 0; i -= nodes[i].len) path.push_back(i);
    for (size_t k = path.size(); k-- > 0;) {
      const Node& n = nodes[path[k]];
      uint32_t start = origin + path[k] - n.len;
      if (n.form == 0xFF) Emit(0xFF, 1, start, out);
      else Emit(n.form, n.len, n.dist, out);
    }
  }

  // Matches found in the current window, for a second pass over it: those of window index i
  // are cached[cacheStart[i] .. cacheStart[i + 1]).
  std::vector<LzMatch> cached;
  std::vector<uint32_t> cacheStart;

  // The tokens of the path that ends at endIndex, as Backtrack would emit them from state st,
  // counted into stats instead.
  void CountPath(uint32_t origin, uint32_t endIndex, LzMatchState st, LzStatistics& stats) {
    std::vector<uint32_t> path;
    for (uint32_t i = endIndex; i > 0; i -= nodes[i].len) path.push_back(i);
    for (size_t k = path.size(); k-- > 0;) {
      const Node& n = nodes[path[k]];
      LzToken t;
      if (n.form == 0xFF) t = LiteralToken(*At(origin + path[k] - n.len));
      else if (!MakeMatchToken(st, *ctx.slots, n.form, n.len, n.dist, false, &t))
        MakeMatchToken(st, *ctx.slots, kFormNormal, n.len, n.dist, false, &t);
      stats.Add(t);
    }
  }

  struct WindowEnd {
    uint32_t at;  // window index where the path ends
    uint32_t longLen = 0, longDist = 0, longForm = 0;
  };

  // One shortest-path search over window positions [0, span) from pos. With find, matches come
  // from the finder (and are cached), and a long match ends the window early; without, from the
  // cache of the previous pass, and the search runs to span.
  WindowEnd SearchWindow(uint32_t pos, uint32_t span, uint32_t end, bool find) {
    const uint32_t nice = std::max<uint32_t>(opt.niceLength, 8);
    const uint32_t dense = opt.thoroughBlocks ? 96 : 40;
    LzMatch found[MatchFinder::kMaxMatches];
    for (uint32_t i = 0; i <= span + nice && i < nodes.size(); ++i) nodes[i].price = LzPrices::kInfinite;
    nodes[0].price = 0;
    nodes[0].len = 0;
    nodes[0].st = *ctx.state;
    if (find) {
      cached.clear();
      cacheStart.clear();
    }
    WindowEnd w;
    uint32_t i = 0;
    for (; i < span; ++i) {
      Node& node = nodes[i];
      if (i > 0) {
        const Node& from = nodes[i - node.len];
        node.st = from.st;
        if (node.form != 0xFF) {
          LzToken tmp;
          MakeMatchToken(node.st, *ctx.slots, node.form, node.len, node.dist, false, &tmp);
        }
      }
      uint32_t p = pos + i;
      const uint8_t* cur = At(p);
      uint32_t limit = std::min<uint32_t>(end - p, lzf::kMaxMatch);
      const LzMatch* m = found;
      uint32_t n;
      if (find) {
        n = FindAt(p, std::min(limit, nice), found);
        cacheStart.push_back((uint32_t)cached.size());
        cached.insert(cached.end(), found, found + n);
      } else {
        m = cached.data() + cacheStart[i];
        n = cacheStart[i + 1] - cacheStart[i];
      }
      uint32_t base = node.price;
      const uint32_t matchBase = base + opt.matchPenaltyBits * kBit;
      const uint32_t room = span + nice - i;  // nodes available ahead
      // literal
      Relax(i + 1, base + pr.main[*cur], 1, 0, 0xFF);
      // repeat-matches
      uint32_t maxBack = MaxBack(p);
      uint32_t bestRepLen = 0, bestRepK = 0;
      for (uint32_t k = 0; k < 4; ++k) {
        uint32_t d = node.st.Rep(k);
        if (d == 0 || d > maxBack) continue;
        bool dup = false;
        for (uint32_t j = 0; j < k; ++j) dup |= node.st.Rep(j) == d;
        if (dup) continue;
        uint32_t len = CommonLength(cur, cur - d, limit);
        if (len < 2) continue;
        if (len > bestRepLen) {
          bestRepLen = len;
          bestRepK = k;
        }
        uint32_t top = std::min(len, room);
        if (node.st.lastDistance == d && node.st.lastLength <= top && node.st.lastLength >= 2)
          Relax(i + node.st.lastLength, matchBase + pr.main[lzf::kSymRepeatLast],
                node.st.lastLength, d, kFormLast);
        // Every length up to dense, and the whole length beyond it.
        for (uint32_t l = 2; l <= top; l = l < dense || l + 1 == top ? l + 1 : top) {
          uint32_t price = RepPrice(k, l, d);
          if (price < LzPrices::kInfinite)
            Relax(i + l, matchBase + price, l, d, (uint8_t)(kFormRep0 + k));
          if (l == top) break;
        }
      }
      // normal matches
      uint32_t prevLen = 1;
      for (uint32_t j = 0; j < n; ++j) {
        uint32_t d = m[j].dist, len = std::min(m[j].len, room);
        uint32_t dp = DistPrice(d);
        uint32_t first = prevLen + 1;
        if (first > dense && first <= len) first = len;
        for (uint32_t l = first; l <= len; l = l < dense || l + 1 == len ? l + 1 : len) {
          uint32_t price = NormalPrice(l, d, dp);
          if (price < LzPrices::kInfinite) Relax(i + l, matchBase + price, l, d, kFormNormal);
          if (l == len) break;
        }
        if (m[j].len > prevLen) prevLen = m[j].len;
      }
      // A long match ends the window: take it as it is.
      uint32_t bestLen = n ? m[n - 1].len : 0;
      if (find && (bestRepLen >= nice || bestLen >= nice)) {
        if (bestRepLen >= bestLen) {
          w.longLen = bestRepLen;
          w.longDist = node.st.Rep(bestRepK);
          w.longForm = kFormRep0 + bestRepK;
        } else {
          w.longDist = m[n - 1].dist;
          w.longLen = CommonLength(cur, cur - w.longDist, limit);
          w.longForm = kFormNormal;
        }
        break;
      }
    }
    if (find) cacheStart.push_back((uint32_t)cached.size());
    w.at = i;
    return w;
  }

  void ParseOptimal(uint32_t begin, uint32_t end, std::vector<LzToken>& out) {
    SkipTo(begin);
    const uint32_t kWindow = 4096;
    const uint32_t nice = std::max<uint32_t>(opt.niceLength, 8);
    nodes.resize(kWindow + nice + 2);
    uint32_t pos = begin;
    while (pos < end) {
      RefreshPrices();
      uint32_t span = std::min<uint32_t>(kWindow, end - pos);
      WindowEnd w = SearchWindow(pos, span, end, true);
      // Further passes price the window by the symbols the previous pass chose in it alone: a
      // block's Huffman tables follow its own stretch of data, and the counts of that stretch
      // price it better than the running ones, which lag behind (C++ headers at -m5: 0.8 %
      // smaller with one pass, x86 code 0.2 %). The matches found are taken again from the cache.
      const bool repass = opt.optimalPasses > 0 && w.at > 0;
      for (uint32_t pass = 0; pass < opt.optimalPasses && w.at > 0; ++pass) {
        LzStatistics window;
        CountPath(pos, w.at, *ctx.state, window);
        ctx.prices.FromCounts(window.main, window.repeatLength, window.distance);
        WindowEnd again = SearchWindow(pos, w.at, end, false);
        again.longLen = w.longLen;
        again.longDist = w.longDist;
        again.longForm = w.longForm;
        w = again;
      }
      // i is where the window ends (a long match at i, or the span's end).
      Backtrack(pos, w.at, out);
      pos += w.at;
      if (w.longLen) {
        // The path may have changed the recent distances: a repeat of one of them still is one.
        uint32_t form = w.longForm;
        if (repass) form = kFormNormal;
        for (uint32_t k = 0; k < 4 && repass && form == kFormNormal; ++k)
          if (ctx.state->Rep(k) == w.longDist) form = kFormRep0 + k;
        Emit(form, w.longLen, w.longDist, out);
        pos += w.longLen;
        SkipTo(pos);
      }
    }
  }
};

}  // namespace

void ParseRange(LzParseContext& ctx, const LzOptions& opt, uint32_t begin, uint32_t end,
                std::vector<LzToken>& out) {
  // Defaults are set once per context, from at most the first 64 KiB of the first range parsed;
  // later ranges go on with the learned prices.
  if (!ctx.pricesReady) {
    const uint8_t* s = ctx.data + (begin - ctx.base);
    ctx.prices.SetDefaults(s, std::min<uint32_t>(end - begin, 1u << 16));
    ctx.pricesReady = true;
  }
  Parser p(ctx, opt);
  if (opt.parse == ParseKind::kOptimal) p.ParseOptimal(begin, end, out);
  else p.ParseLazy(begin, end, out);
}

// Literals do not touch the recent distances, so ctx.state needs no update here.
void AppendLiterals(LzParseContext& ctx, uint32_t begin, uint32_t end, std::vector<LzToken>& out) {
  const uint8_t* d = ctx.data + (begin - ctx.base);
  // The parse statistics are left as they are: they price the matches of the stretches around.
  for (uint32_t p = begin; p < end; ++p) out.push_back(LiteralToken(*d++));
  // The skipped bytes stay out of the index, and the finder's position never moves back.
  if (ctx.finderPos < end) ctx.finderPos = end;
}
