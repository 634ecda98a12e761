/*
 * Cuts a token sequence into blocks and writes each one with the cheapest code tables it finds.
 * WriteHuffmanBlocks counts symbols per unit of tokens, chooses the cuts by dynamic programming
 * over entropy estimates, and hands each block to WriteHuffmanBlock. That function plans several
 * layouts with exact bit counts, keeps the smallest and emits it. The planners and the emitting
 * code must agree on field widths, on which tables are sent and on which table codes each token.
 */
#include "writer/lz_block_writer.h"

#include <math.h>

#include <algorithm>
#include <vector>

#include "writer/huffman_encoder.h"

namespace {

using namespace lzf;

// Read by each WriteHuffmanBlock call. Layout 0 leaves the choice free, 1 forces one main table
// with a pre-tree, 2 one main table with delta lengths, and 3 two main tables split at the given
// threshold.
BlockLayoutOverride gOverride;

// The largest count the 15-bit field can hold.
constexpr uint32_t kMaxBlockSymbols = 32767;

struct Histograms {
  uint32_t main[kMainSymbols] = {};
  uint32_t rep[kRepeatLengthSymbols] = {};
  uint32_t dist[kDistanceSymbols] = {};
  // Counts sub in the table PutToken codes it with; the two must sort symbols the same way, or a
  // symbol could be written that has no code.
  void Add(const LzToken& t) {
    main[t.sym]++;
    if (t.sym >= kSymRepeat0 && t.sym < kSymShort2) rep[t.sub]++;
    else if (t.sym >= kSymLengthSlot0) dist[t.sub]++;
  }
  void Add(const Histograms& o) {
    for (uint32_t i = 0; i < kMainSymbols; ++i) main[i] += o.main[i];
    for (uint32_t i = 0; i < kRepeatLengthSymbols; ++i) rep[i] += o.rep[i];
    for (uint32_t i = 0; i < kDistanceSymbols; ++i) dist[i] += o.dist[i];
  }
};

// log2 of the counts a block's histograms hold, looked up (the block splitter evaluates many
// candidate blocks).
const std::vector<float> kLog2Table = [] {
  std::vector<float> t(1 << 16);
  t[0] = 0;
  for (size_t i = 1; i < t.size(); ++i) t[i] = (float)log2((double)i);
  return t;
}();

// Counts of 65536 and more fall outside the table and are computed directly.
inline float Log2f(uint32_t v) {
  return v < (1u << 16) ? kLog2Table[v] : (float)log2((double)v);
}

// Entropy in bits plus a rough table cost.
double EstimateTable(const uint32_t* h, uint32_t n) {
  uint64_t total = 0;
  uint32_t used = 0;
  for (uint32_t i = 0; i < n; ++i) {
    total += h[i];
    used += h[i] != 0;
  }
  if (total == 0) return 8;
  double bits = 0;
  float lt = Log2f((uint32_t)std::min<uint64_t>(total, 0xFFFFFFFFu));
  for (uint32_t i = 0; i < n; ++i)
    if (h[i]) bits += h[i] * (lt - Log2f(h[i]));
  return bits + used * 3.0 + 16;
}

// The flat 40 is charged per block, so a further cut must save more than it adds.
double EstimateBlock(const Histograms& h) {
  return EstimateTable(h.main, kMainSymbols) + EstimateTable(h.rep, kRepeatLengthSymbols) +
         EstimateTable(h.dist, kDistanceSymbols) + 40;
}

// A fully planned block layout.
struct Layout {
  bool two = false;
  bool delta = false;
  uint32_t threshold = 0;
  HuffmanCode a, b, rep, dist;
  uint64_t bits = ~0ull;
};

// Builds a code for freq, from counts smoothed for cheaper tables (tolerance > 0) or as they are.
void BuildFor(HuffmanCode& code, const uint32_t* freq, uint32_t n, double tolerance) {
  if (tolerance <= 0) {
    code.Build(freq, n, kMaxCodeLength);
    return;
  }
  // Sized for the main alphabet, so n may not exceed kMainSymbols.
  uint32_t smooth[kMainSymbols];
  SmoothCountsForRuns(freq, n, tolerance, smooth);
  code.Build(smooth, n, kMaxCodeLength);
}

// Replaces out only when strictly smaller, so on a tie the earlier plan stays.
void PlanOne(const Histograms& h, Layout& out, int force, double tolerance = 0) {
  Layout l;
  BuildFor(l.a, h.main, kMainSymbols, tolerance);
  BuildFor(l.rep, h.rep, kRepeatLengthSymbols, tolerance);
  BuildFor(l.dist, h.dist, kDistanceSymbols, tolerance);
  // Priced with the real counts even when the codes come from smoothed ones, which keeps plans of
  // different tolerance comparable. The tokens' extra bits are left out because they are the same
  // in every layout.
  uint64_t coded = CodedBits(h.main, l.a.lengths.data(), kMainSymbols) +
                   CodedBits(h.rep, l.rep.lengths.data(), kRepeatLengthSymbols) +
                   CodedBits(h.dist, l.dist.lengths.data(), kDistanceSymbols);
  PreTreeGroup g;
  g.Add(l.a.lengths.data(), kMainSymbols);
  g.Add(l.rep.lengths.data(), kRepeatLengthSymbols);
  g.Add(l.dist.lengths.data(), kDistanceSymbols);
  g.Finish();
  uint64_t pre = g.Bits();
  uint64_t del = DeltaLengthsBits(l.a.lengths.data(), kMainSymbols) +
                 DeltaLengthsBits(l.rep.lengths.data(), kRepeatLengthSymbols) +
                 DeltaLengthsBits(l.dist.lengths.data(), kDistanceSymbols);
  l.delta = force == 2 ? true : force == 1 ? false : del < pre;
  // 17 is the block type bit, the 15-bit count and the two-table flag; the last 1 is the bit that
  // tells delta from pre-tree.
  l.bits = coded + 17 + (l.delta ? del : pre) + 1;
  if (l.bits < out.bits) out = std::move(l);
}

// Codes each token with a or b depending on whether the symbol before it is at most threshold. The
// threshold is sent in 9 bits, so it must be below 512.
void PlanTwo(const LzToken* t, size_t n, const Histograms& h, uint32_t threshold, Layout& out,
             double tolerance = 0) {
  std::vector<uint32_t> ha(kMainSymbols, 0), hb(kMainSymbols, 0);
  // The first token has no predecessor and counts as following a low symbol, so it uses a. The
  // writing loop in WriteHuffmanBlock starts the same way.
  uint32_t prev = threshold;
  for (size_t i = 0; i < n; ++i) {
    (prev <= threshold ? ha : hb)[t[i].sym]++;
    prev = t[i].sym;
  }
  Layout l;
  l.two = true;
  l.threshold = threshold;
  BuildFor(l.a, ha.data(), kMainSymbols, tolerance);
  BuildFor(l.b, hb.data(), kMainSymbols, tolerance);
  BuildFor(l.rep, h.rep, kRepeatLengthSymbols, tolerance);
  BuildFor(l.dist, h.dist, kDistanceSymbols, tolerance);
  uint64_t coded = CodedBits(ha.data(), l.a.lengths.data(), kMainSymbols) +
                   CodedBits(hb.data(), l.b.lengths.data(), kMainSymbols) +
                   CodedBits(h.rep, l.rep.lengths.data(), kRepeatLengthSymbols) +
                   CodedBits(h.dist, l.dist.lengths.data(), kDistanceSymbols);
  // Only the two main tables share the pre-tree; rep and dist go as delta lengths in this layout.
  PreTreeGroup g;
  g.Add(l.a.lengths.data(), kMainSymbols);
  g.Add(l.b.lengths.data(), kMainSymbols);
  g.Finish();
  l.bits = coded + 17 + 9 + g.Bits() + DeltaLengthsBits(l.rep.lengths.data(), kRepeatLengthSymbols) +
           DeltaLengthsBits(l.dist.lengths.data(), kDistanceSymbols);
  if (l.bits < out.bits) out = std::move(l);
}

// A repeat sends its length before anything else, while a full match sends length bits, then the
// distance code, then distance bits. Symbols up to kSymRepeatLast are complete after the main
// code.
void PutToken(BitWriter& bw, const LzToken& t, const Layout& l, const HuffmanCode& mainCode) {
  mainCode.Put(bw, t.sym);
  if (t.sym < kSymRepeatLast || t.sym == kSymRepeatLast) return;
  if (t.sym < kSymShort2) {
    l.rep.Put(bw, t.sub);
    bw.Write(t.lenExtra, t.lenBits);
  } else if (t.sym < kSymLengthSlot0) {
    bw.Write(t.distExtra, t.distBits);
  } else {
    bw.Write(t.lenExtra, t.lenBits);
    l.dist.Put(bw, t.sub);
    bw.Write(t.distExtra, t.distBits);
  }
}

}  // namespace

double EstimateTokenBits(const LzToken* t, size_t n) {
  Histograms h;
  uint64_t extra = 0;
  for (size_t i = 0; i < n; ++i) {
    h.Add(t[i]);
    // For lower symbols PutToken writes no extra bits, so their bit fields are not counted.
    if (t[i].sym > kSymRepeatLast) extra += t[i].lenBits + t[i].distBits;
  }
  return EstimateBlock(h) + (double)extra;
}

// Prices the bytes as if each were sent as a literal, whose main symbol is the byte value itself.
double EstimateLiteralBits(const uint8_t* bytes, size_t n) {
  Histograms h;
  for (size_t i = 0; i < n; ++i) h.main[bytes[i]]++;
  return EstimateBlock(h);
}

void SetBlockLayoutOverride(const BlockLayoutOverride& o) { gOverride = o; }

void WriteHuffmanBlock(BitWriter& bw, const LzToken* t, size_t n, uint32_t countField,
                       const LzOptions& opt) {
  Histograms h;
  for (size_t i = 0; i < n; ++i) h.Add(t[i]);
  Layout best;
  int force = gOverride.layout;
  if (force == 3) {
    PlanTwo(t, n, h, gOverride.threshold, best);
  } else {
    PlanOne(h, best, force);
    if (force == 0 && opt.tryTwoTables && n >= 256) {
      // With 255 the split is between tokens that follow a literal and tokens that follow anything
      // else.
      PlanTwo(t, n, h, 255, best);
      if (opt.thoroughBlocks) {
        static const uint32_t kThresholds[] = {127, 96, 64, 260, 283};
        for (uint32_t th : kThresholds) PlanTwo(t, n, h, th, best);
      }
    }
    // Codes from smoothed counts, whose tables cost less to send: they pay in small blocks,
    // such as the first block of each small file in a solid group (the benchmark corpus at -m5:
    // 15.8 KB less).
    if (force == 0 && opt.thoroughBlocks) {
      static const double kTol[] = {0.15, 0.3, 0.5};
      for (double tol : kTol) {
        PlanOne(h, best, 0, tol);
        // Retries only the threshold that is winning so far. If a smoothed single-table plan has
        // just taken over, best.two is false and this is skipped.
        if (opt.tryTwoTables && n >= 256 && best.two) PlanTwo(t, n, h, best.threshold, best, tol);
      }
    }
  }
  bw.Write(0, 1);  // Huffman block
  bw.Write(countField, 15);
  bw.Write(best.two ? 1 : 0, 1);
  if (best.two) {
    bw.Write(best.threshold, 9);
    // Layout does not keep the pre-tree, so it is built again. The same lengths added in the same
    // order give the same items, and so the size that was planned.
    PreTreeGroup g;
    g.Add(best.a.lengths.data(), kMainSymbols);
    g.Add(best.b.lengths.data(), kMainSymbols);
    g.Finish();
    g.Write(bw);
    WriteLengthsDelta(bw, best.rep.lengths.data(), kRepeatLengthSymbols);
    WriteLengthsDelta(bw, best.dist.lengths.data(), kDistanceSymbols);
    // Repeats the table choice PlanTwo counted with; any difference could select a code that lacks
    // the symbol.
    uint32_t prev = best.threshold;
    for (size_t i = 0; i < n; ++i) {
      PutToken(bw, t[i], best, prev <= best.threshold ? best.a : best.b);
      prev = t[i].sym;
    }
    return;
  }
  bw.Write(best.delta ? 1 : 0, 1);
  if (best.delta) {
    WriteLengthsDelta(bw, best.a.lengths.data(), kMainSymbols);
    WriteLengthsDelta(bw, best.rep.lengths.data(), kRepeatLengthSymbols);
    WriteLengthsDelta(bw, best.dist.lengths.data(), kDistanceSymbols);
  } else {
    PreTreeGroup g;
    g.Add(best.a.lengths.data(), kMainSymbols);
    g.Add(best.rep.lengths.data(), kRepeatLengthSymbols);
    g.Add(best.dist.lengths.data(), kDistanceSymbols);
    g.Finish();
    g.Write(bw);
  }
  for (size_t i = 0; i < n; ++i) PutToken(bw, t[i], best, best.a);
}

// Returns the number of blocks written and reports through consumed how many tokens they cover.
uint32_t WriteHuffmanBlocks(BitWriter& bw, const LzToken* t, size_t n, bool lastInEntry,
                            const LzOptions& opt, bool holdLast, size_t* consumed) {
  if (consumed) *consumed = 0;
  if (n == 0) return 0;

  const size_t unit = opt.thoroughBlocks ? 1024 : 4096;
  // Whole units per block that keep the count within 15 bits: 31 units of 1024 tokens or 7 of
  // 4096.
  const size_t maxUnits = kMaxBlockSymbols / unit;
  const size_t units = (n + unit - 1) / unit;
  std::vector<Histograms> uh(units);
  for (size_t u = 0; u < units; ++u) {
    const LzToken* e = t + std::min(n, (u + 1) * unit);
    for (const LzToken* p = t + u * unit; p < e; ++p) uh[u].Add(*p);
  }
  // best[j]: cheapest cost of units [0, j); from[j]: start unit of the last block.
  std::vector<double> best(units + 1, 1e300);
  std::vector<size_t> from(units + 1, 0);
  best[0] = 0;
  for (size_t j = 1; j <= units; ++j) {
    Histograms acc;
    // The last block of an entry may have any length, because it can be written with a count field
    // of 0.
    bool open = lastInEntry && j == units;
    size_t lowest = open ? 0 : (j > maxUnits ? j - maxUnits : 0);
    // Moves the block's start back one unit at a time, so acc gains one unit's counts per step
    // instead of being summed anew.
    for (size_t i = j; i-- > lowest;) {
      acc.Add(uh[i]);
      double c = best[i] + EstimateBlock(acc);
      if (c < best[j]) {
        best[j] = c;
        from[j] = i;
      }
    }
  }
  std::vector<std::pair<size_t, size_t>> blocks;
  // Follows from[] back from the end: with 5 units, from[5] = 3 and from[3] = 0 give units 3 to 5,
  // then 0 to 3, hence the reversal. The end is clamped to n because the last unit may be partial.
  for (size_t j = units; j > 0; j = from[j]) blocks.push_back({from[j] * unit, std::min(j * unit, n)});
  std::reverse(blocks.begin(), blocks.end());
  // The held block's tokens stay with the caller, past consumed. If there was just one block,
  // nothing is written and consumed is 0.
  if (holdLast) blocks.pop_back();
  if (consumed) *consumed = blocks.empty() ? 0 : blocks.back().second;
  for (size_t b = 0; b < blocks.size(); ++b) {
    size_t count = blocks[b].second - blocks[b].first;
    // Only the open last block can exceed the limit; the others were held to maxUnits.
    uint32_t field = count <= kMaxBlockSymbols ? (uint32_t)count : 0;
    WriteHuffmanBlock(bw, t + blocks[b].first, count, field, opt);
  }
  return (uint32_t)blocks.size();
}
