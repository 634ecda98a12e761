// The compressor's driver: the levels, the solid stream state, the choice among an entry's
// variants (writer/lz_variant_encoder.h), and entries too long for 32-bit positions, coded in
// pieces.
#include "writer/lz_encoder.h"

#include <string.h>

#include <algorithm>
#include <exception>
#include <functional>
#include <stdexcept>
#include <thread>

#include "writer/bit_writer.h"
#include "writer/filter_analysis.h"
#include "writer/lz_block_writer.h"
#include "writer/lz_levels.h"
#include "writer/lz_stream_state.h"
#include "writer/lz_variant_encoder.h"

LzOptions LzOptions::ForLevel(int level, uint32_t dictionarySize) {
  LzOptions o;
  if (level < 1) level = 1;
  if (level > kLzMaxLevel) level = kLzMaxLevel;
  o.level = level;
  const LzLevelParams& p = kLzLevels[level - 1];
  o.dictionarySize = p.dictionarySize;
  o.finder = p.finder;
  o.parse = p.parse;
  o.searchDepth = p.searchDepth;
  o.niceLength = p.niceLength;
  o.lazySteps = p.lazySteps;
  o.optimalPasses = p.optimalPasses;
  o.priceDecayAbove = p.priceDecayAbove;
  o.goodLength = p.goodLength;
  o.chainBits = p.chainBits;
  o.hashBits = p.hashBits;
  o.smallEntryBytes = p.smallEntryBytes;
  o.smallEntryDepth = p.smallEntryDepth;
  o.pairTable = p.pairTable;
  o.sparseLiterals = p.sparseLiterals;
  o.tryTwoTables = p.tryTwoTables;
  o.thoroughBlocks = p.thoroughBlocks;
  o.compareFilterChoices = p.compareFilterChoices;
  if (dictionarySize) o.dictionarySize = dictionarySize;
  return o;
}

uint8_t LzMethodForLevel(int level) {
  if (level <= 0) return 0;
  return (uint8_t)(level > 4 ? 4 : level);
}

uint32_t LzDictionaryCode(uint32_t size) {
  for (uint32_t d = 0; d <= 7; ++d)
    if ((1u << (d + 15)) == size) return d;
  throw std::invalid_argument("dictionary size must be a power of two from 32 KiB to 4 MiB");
}

LzEncoderState::LzEncoderState() : impl(new Impl) {}
LzEncoderState::~LzEncoderState() = default;
void LzEncoderState::Reset() { impl.reset(new Impl); }
bool LzEncoderState::Started() const { return impl->started; }

namespace {

// Entries from this size on try their filter variants on threads of their own.
constexpr size_t kParallelVariantsFrom = 1u << 20;

// An entry that would take the stream's positions past opt.rebaseAbove: coded in pieces, each
// taken into the window and parsed on its own (its matches end at the piece's end), with the
// positions moved down between pieces; no filter, since the filters' positions cover one
// window-aligned run of the whole entry. Blocks run on across pieces as in one piece.
void EncodeLong(LzEncoderState::Impl& st, uint64_t n, const LzEntryReader& read,
                const LzOptions& opt, LzEntryResult& r) {
  const uint64_t piece = std::min<uint64_t>(64u << 20, opt.rebaseAbove / 2);
  std::vector<uint8_t> bytes;
  BitWriter bw;
  bw.Reserve(std::min<size_t>(n, 64u << 20) + 4096);
  LzParseContext& ctx = st.ctx;
  ctx.finder = st.finder.get();
  ctx.historyStart = 0;
  ctx.finderPos = st.end;
  ctx.maxDistance = st.maxDistance;
  ctx.slots = st.slots.get();
  ctx.state = &st.match;
  std::vector<LzToken> tokens;
  tokens.reserve(std::min<size_t>(n, kMaxHeldTokens + kParseChunk));
  // The parser searches less deep in incompressible stretches; each piece starts at full depth.
  const uint32_t depth = st.finder->Depth();
  for (uint64_t done = 0; done < n;) {
    st.finder->SetDepth(depth);
    const uint32_t len = (uint32_t)std::min<uint64_t>(n - done, piece);
    bytes.resize(len);
    if (!read(bytes.data(), len)) throw LzReadError();
    if ((uint64_t)st.end + len > opt.rebaseAbove) st.Rebase();
    const uint32_t begin = st.end, end = st.end + len;
    st.Append(bytes.data(), len);
    st.finder->SetData(st.buf.data(), st.base, end);
    ctx.data = st.buf.data();
    ctx.base = st.base;
    st.end = end;
    done += len;
    for (uint32_t cb = begin; cb < end;) {
      uint32_t ce = end - cb > kParseChunk ? cb + kParseChunk : end;
      ParseRange(ctx, opt, cb, ce, tokens);
      const bool entryEnds = ce == end && done == n;
      bool hold = !entryEnds && tokens.size() < kMaxHeldTokens;
      size_t used = 0;
      r.huffmanBlocks += WriteHuffmanBlocks(bw, tokens.data(), tokens.size(), hold || entryEnds,
                                            opt, hold, &used);
      if (hold) tokens.erase(tokens.begin(), tokens.begin() + (long)used);
      else tokens.clear();
      cb = ce;
    }
    if (opt.progress) opt.progress(done);
  }
  st.finder->SetDepth(depth);
  st.started = true;
  r.packed = bw.Finish();
}

// The options for one entry. A stand-alone entry gets no window beyond its own size, and a
// small one the level's deeper search for small entries.
LzOptions OptionsForEntry(const LzOptions& options, size_t n, bool standAlone) {
  LzOptions opt = options;
  if (!standAlone) return opt;
  while (opt.dictionarySize > kLzMinDictionary && (opt.dictionarySize >> 1) >= n)
    opt.dictionarySize >>= 1;
  if (n < opt.smallEntryBytes && opt.smallEntryDepth > opt.searchDepth) {
    opt.searchDepth = opt.smallEntryDepth;
    opt.niceLength = std::max<uint32_t>(opt.niceLength, 258);
    opt.goodLength = std::max<uint32_t>(opt.goodLength, 258);
  }
  return opt;
}

// The variants worth trying for an entry, in order of preference; the plain one, always
// usable, last.
std::vector<LzVariant> CandidateVariants(const DataAnalysis& a, const LzOptions& opt) {
  std::vector<LzVariant> variants;
  if (a.x86 && opt.allowE8) variants.push_back(LzVariant::kE8);
  if (!a.regions.empty() && opt.allowMultimedia) variants.push_back(LzVariant::kMultimedia);
  if (!a.regions.empty() && opt.allowFileDelta &&
      (opt.compareFilterChoices || !opt.allowMultimedia))
    variants.push_back(LzVariant::kFileDelta);
  variants.push_back(LzVariant::kPlain);
  return variants;
}

// One entry as every variant is tried on it: its bytes, their analysis, the options, and the
// result so far (dictionary code, method, solid bit) that each try starts from.
struct EntryTrial {
  const uint8_t* data;
  size_t n;
  const DataAnalysis& analysis;
  const LzOptions& opt;
  const LzEntryResult& start;
};

// The first usable variant. A variant that fails does so before touching the state.
LzEntryResult EncodeFirstUsable(LzEncoderState::Impl& st, const EntryTrial& e,
                                const std::vector<LzVariant>& variants) {
  for (LzVariant v : variants) {
    LzEntryResult r = e.start;
    if (EncodeVariant(st, e.data, e.n, v, e.analysis, e.opt, r)) return r;
  }
  return e.start;  // not reached: the plain variant always succeeds
}

// Each variant in turn on a copy of the state (the last one, when nothing came before it, on
// the state itself); the smallest stream and its state are kept.
LzEntryResult EncodeSmallestInTurn(std::unique_ptr<LzEncoderState::Impl>& slot,
                                   const EntryTrial& e, const std::vector<LzVariant>& variants) {
  LzEncoderState::Impl* st = slot.get();
  std::unique_ptr<LzEncoderState::Impl> bestState;
  LzEntryResult best;
  for (size_t i = 0; i < variants.size(); ++i) {
    bool lastTry = i + 1 == variants.size();
    std::unique_ptr<LzEncoderState::Impl> copy;
    if (lastTry && !bestState) copy = std::move(slot);  // nothing to compare with: no copy
    else copy.reset(new LzEncoderState::Impl(*st));
    LzEntryResult r = e.start;
    if (!EncodeVariant(*copy, e.data, e.n, variants[i], e.analysis, e.opt, r)) continue;
    if (!bestState || r.packed.size() < best.packed.size()) {
      best = std::move(r);
      bestState = std::move(copy);
    }
  }
  slot = std::move(bestState);
  return best;
}

// One variant's try on a thread of its own: usable or not, or the error it met.
struct VariantTry {
  std::unique_ptr<LzEncoderState::Impl> state;
  LzEntryResult result;
  bool usable = false;
  std::exception_ptr error;
};

void RunVariantTry(VariantTry& t, const EntryTrial& e, LzVariant v) {
  try {
    t.usable = EncodeVariant(*t.state, e.data, e.n, v, e.analysis, e.opt, t.result);
  } catch (...) {
    t.error = std::current_exception();
  }
}

// Every variant at the same time, each on a thread of its own with its own copy of the state
// (the last, always usable, on the original): the same choice as EncodeSmallestInTurn, in about
// the time of one try.
LzEntryResult EncodeSmallestAtOnce(std::unique_ptr<LzEncoderState::Impl>& slot,
                                   const EntryTrial& e, const std::vector<LzVariant>& variants) {
  const size_t count = variants.size();
  std::vector<VariantTry> tries(count);
  for (size_t i = 0; i < count; ++i) {
    tries[i].result = e.start;
    if (i + 1 < count) tries[i].state.reset(new LzEncoderState::Impl(*slot));
  }
  tries[count - 1].state = std::move(slot);
  std::vector<std::thread> threads;
  for (size_t i = 0; i + 1 < count; ++i)
    threads.emplace_back(RunVariantTry, std::ref(tries[i]), std::cref(e), variants[i]);
  RunVariantTry(tries[count - 1], e, variants[count - 1]);
  for (std::thread& t : threads) t.join();
  std::unique_ptr<LzEncoderState::Impl> bestState;
  LzEntryResult best;
  for (VariantTry& t : tries) {
    if (t.error) std::rethrow_exception(t.error);
    if (!t.usable) continue;
    if (!bestState || t.result.packed.size() < best.packed.size()) {
      best = std::move(t.result);
      bestState = std::move(t.state);
    }
  }
  slot = std::move(bestState);
  return best;
}

}  // namespace

LzEntryResult CompressEntry(const uint8_t* data, size_t n, const LzOptions& options,
                            LzEncoderState* solidState) {
  LzDictionaryCode(options.dictionarySize);  // validates the requested size
  const LzOptions opt = OptionsForEntry(options, n, solidState == nullptr);
  LzEntryResult r;
  r.dictionaryCode = LzDictionaryCode(opt.dictionarySize);
  r.method = LzMethodForLevel(opt.level < 1 ? 1 : opt.level);
  LzEncoderState local;
  std::unique_ptr<LzEncoderState::Impl>& slot = solidState ? solidState->impl : local.impl;
  LzEncoderState::Impl* st = slot.get();
  if (st->started && st->windowSize != opt.dictionarySize)
    throw std::invalid_argument("a solid stream keeps one dictionary size");
  r.solid = st->started;
  if (!st->started) st->Init(opt);
  if (n == 0) {
    st->started = true;
    return r;
  }
  if ((uint64_t)st->end + n > opt.rebaseAbove) {
    st->Rebase();
    if ((uint64_t)st->end + n > opt.rebaseAbove) {
      size_t at = 0;
      EncodeLong(*st, n, [&](uint8_t* out, size_t len) {
        memcpy(out, data + at, len);
        at += len;
        return true;
      }, opt, r);
      return r;
    }
  }
  DataAnalysis a;
  if (opt.allowE8 || opt.allowMultimedia || opt.allowFileDelta) a = AnalyseData(data, n);
  const std::vector<LzVariant> variants = CandidateVariants(a, opt);
  const EntryTrial trial{data, n, a, opt, r};
  if (!opt.compareFilterChoices) return EncodeFirstUsable(*st, trial, variants);
  if (n >= kParallelVariantsFrom && variants.size() > 1)
    return EncodeSmallestAtOnce(slot, trial, variants);
  return EncodeSmallestInTurn(slot, trial, variants);
}

bool LzCodesInPieces(uint64_t n, const LzOptions& options, const LzEncoderState* solidState) {
  if (solidState && solidState->impl->started)
    return (uint64_t)solidState->impl->EndAfterRebase() + n > options.rebaseAbove;
  return n > options.rebaseAbove;
}

LzEntryResult CompressEntryPieces(uint64_t n, const LzEntryReader& read,
                                  const LzOptions& options, LzEncoderState* solidState) {
  LzDictionaryCode(options.dictionarySize);
  if (!LzCodesInPieces(n, options, solidState))
    throw std::invalid_argument("the entry is not one that is coded in pieces");
  LzEntryResult r;
  r.dictionaryCode = LzDictionaryCode(options.dictionarySize);
  r.method = LzMethodForLevel(options.level < 1 ? 1 : options.level);
  LzEncoderState local;
  LzEncoderState::Impl* st = (solidState ? solidState : &local)->impl.get();
  if (st->started && st->windowSize != options.dictionarySize)
    throw std::invalid_argument("a solid stream keeps one dictionary size");
  r.solid = st->started;
  if (!st->started) st->Init(options);
  st->Rebase();
  EncodeLong(*st, n, read, options, r);
  return r;
}

