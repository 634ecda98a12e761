// One variant of an entry's stream: its filter header and forward filter, its plan of LZ
// segments and multimedia blocks, and the coding of both.
//
// The filter header is two bytes of flags (2: E8 filter, 4: delta filter descriptor follows)
// and, with flag 4, the filter type, the channel count and a 32-bit exempt count. Huffman blocks
// carry LZ tokens; multimedia blocks carry up to 32767 range-coded, delta-filtered bytes and
// never cross the end of the decoder's window (it writes them contiguously). The output filters
// run on the decoder's output pieces, so the compressor applies their forward form over the
// same pieces.
#include "writer/lz_variant_encoder.h"

#include <algorithm>
#include <functional>
#include <vector>

#include "writer/bit_writer.h"
#include "writer/delta_filter_encoder.h"
#include "writer/e8_encoder.h"
#include "writer/lz_block_writer.h"
#include "writer/lz_stream_state.h"
#include "writer/range_encoder.h"

namespace {

struct Segment {
  uint32_t begin, end;  // absolute stream positions
  bool multimedia;
  MultimediaParams params;
};

constexpr uint32_t kMaxMultimediaBlock = 32767;
// Bits a match must save beyond its literals in 16-bit sampled data at the optimal levels.
constexpr uint32_t kWordSampleMatchPenalty = 8;
// A probed piece of sampled data whose matches save less than this share goes on as literals.
constexpr double kLiteralPiecesAbove = 0.97;
// The search depth of the fast levels in sampled data and x86 code, where a deep search finds
// little more: a third of the level's, at least 4 steps.
uint32_t ShallowDepth(uint32_t depth) {
  return std::min(depth, std::max<uint32_t>(depth / 3, 4));
}

void FileDeltaForward(uint8_t* bytes, size_t /*n*/, const std::vector<OutputPiece>& pieces,
                      uint32_t type, uint32_t channels, uint32_t exempt) {
  DeltaEncoderBank bank;
  bank.InitFile(type, channels);
  bool skipping = true;
  uint64_t seen = 0;
  for (const OutputPiece& p : pieces) {
    if (p.length == 0) continue;
    if (skipping) {
      if (seen + p.length > exempt) {
        skipping = false;
        size_t from = (size_t)(exempt - seen);
        bank.ApplyFile(bytes + p.offset + from, p.length - from);
      } else {
        seen += p.length;
      }
    } else {
      bank.ApplyFile(bytes + p.offset, p.length);
    }
  }
}

// The filter header in front of an entry's stream: a byte of flags and a zero byte.
void WriteFilterFlags(BitWriter& bw, uint32_t flags) {
  bw.WriteByte((uint8_t)flags);
  bw.WriteByte(0);
}

// The entry-wide delta filter's descriptor for a sample region: 16-bit samples are filtered as
// one channel of words (type 1), bytes in up to 4 interleaved channels (type 0); the exempt
// count passes over the file's header.
struct FileDeltaDescriptor {
  uint32_t type, channels, exempt;
};

FileDeltaDescriptor DeltaDescriptorOf(const SampleRegion& reg) {
  FileDeltaDescriptor d;
  d.type = reg.sampleBytes == 2 ? 1 : 0;
  d.channels = d.type == 1 ? 1 : std::min<uint32_t>(reg.channels, 4);
  d.exempt = (uint32_t)reg.begin;
  return d;
}

// Applies the forward form of the variant's filter (E8 or the delta filter) to bytes, the
// entry's copy, over the pieces in which the decoder will write it out from window position
// startPos, and writes the filter header. False when the filter cannot be used; nothing is
// written then.
bool ApplyFilter(LzVariant v, const DataAnalysis& a, uint32_t startPos, uint32_t window,
                 std::vector<uint8_t>& bytes, BitWriter& bw, uint32_t* flags) {
  const size_t n = bytes.size();
  std::vector<OutputPiece> pieces = DecoderOutputPieces(startPos, window, n);
  if (v == LzVariant::kE8) {
    if (!E8Encode(bytes.data(), n, pieces)) return false;
    *flags = kLzFilterE8;
    WriteFilterFlags(bw, *flags);
    return true;
  }
  const FileDeltaDescriptor d = DeltaDescriptorOf(a.regions[0]);
  FileDeltaForward(bytes.data(), n, pieces, d.type, d.channels, d.exempt);
  *flags = kLzFilterDelta;
  WriteFilterFlags(bw, *flags);
  bw.WriteByte((uint8_t)d.type);
  bw.WriteByte((uint8_t)d.channels);
  for (int k = 0; k < 4; ++k) bw.WriteByte((uint8_t)(d.exempt >> (8 * k)));
  return true;
}

// An LZ-coded stretch [b, e) at the end of the plan, joined to an LZ segment it continues.
void AddLzSegment(std::vector<Segment>& segs, uint32_t b, uint32_t e) {
  if (b >= e) return;
  if (!segs.empty() && !segs.back().multimedia && segs.back().end == b) segs.back().end = e;
  else segs.push_back({b, e, false, {}});
}

// A sample region [rb, re) of the multimedia variant, cut into blocks that fit a multimedia
// block and do not cross the end of the decoder's window; each goes as a multimedia block
// where its estimate beats LZ coding clearly, otherwise as LZ. src holds the entry's bytes from
// stream position entryBegin.
void PlanSampleRegion(std::vector<Segment>& segs, const SampleRegion& reg, uint32_t rb,
                      uint32_t re, const uint8_t* src, uint32_t entryBegin, uint32_t window,
                      const LzOptions& opt) {
  // The fast levels take the natural filter for the region and judge it against a short
  // history; the others try more filters and look further back.
  const int effort = opt.level >= 4 ? 2 : (opt.sparseLiterals ? 0 : 1);
  const uint32_t lzHistory = opt.sparseLiterals ? 8192 : 65536;
  for (uint32_t p = rb; p < re;) {
    uint32_t toWindowEnd = window - (p & (window - 1));
    uint32_t len = std::min({re - p, kMaxMultimediaBlock, toWindowEnd});
    const uint8_t* blockData = src + (p - entryBegin);
    MultimediaParams mp = ChooseMultimediaParams(blockData, len, reg, effort);
    uint32_t rel = p - entryBegin;
    double lz = EstimateLzBits(blockData, len, std::min<uint32_t>(rel, lzHistory));
    // Block headers cost a little; tiny blocks are not worth a switch.
    if (len >= 256 && mp.bits + 40 < lz * 0.98) segs.push_back({p, p + len, true, mp});
    else AddLzSegment(segs, p, p + len);
    p += len;
  }
}

// The segments of the entry [entryBegin, entryEnd): for the multimedia variant its sample
// regions planned block by block, all else (and every other variant) LZ-coded.
std::vector<Segment> PlanSegments(LzVariant v, const DataAnalysis& a, const uint8_t* src,
                                  uint32_t entryBegin, uint32_t entryEnd, uint32_t window,
                                  const LzOptions& opt) {
  std::vector<Segment> segs;
  uint32_t at = entryBegin;
  if (v == LzVariant::kMultimedia) {
    for (const SampleRegion& reg : a.regions) {
      uint32_t rb = entryBegin + (uint32_t)reg.begin, re = entryBegin + (uint32_t)reg.end;
      if (rb < at) continue;
      AddLzSegment(segs, at, rb);
      PlanSampleRegion(segs, reg, rb, re, src, entryBegin, window, opt);
      at = re;
    }
  }
  AddLzSegment(segs, at, entryEnd);
  return segs;
}

// The options for the entry's tokens and blocks. 16-bit samples through the word filter at the
// optimal levels: the residuals come out as long runs of literals broken by short matches that
// save a few bits each, and every such break costs the decoder more than the bits are worth. A
// match there must save 8 bits beyond its literals, and the blocks are split at the regular
// grain (music at -m5: 0.8 % larger, decoded a quarter faster; 16-bit speech: 2.7 % larger,
// half again as fast).
LzOptions EntryOptions(LzVariant v, const DataAnalysis& a, const LzOptions& opt) {
  LzOptions entryOpt = opt;
  if (v == LzVariant::kFileDelta && a.regions[0].sampleBytes == 2 &&
      opt.parse == ParseKind::kOptimal) {
    entryOpt.matchPenaltyBits = kWordSampleMatchPenalty;
    entryOpt.thoroughBlocks = false;
  }
  return entryOpt;
}

// Parses stretches of an entry into tokens. Inside the literal region, the fast levels send the
// pieces of a delta-filtered sample region as literals alone where matches do not pay
// (photographs, noisy recordings): there the search costs the most time of all and finds only
// short matches that code no better. A piece is parsed now and then to see whether matches pay
// again; while they do not, the probes grow rarer.
class EntryParser {
 public:
  // [literalBegin, literalEnd): the literal region (empty: none).
  EntryParser(LzEncoderState::Impl& st, const LzOptions& opt, uint32_t literalBegin,
              uint32_t literalEnd)
      : st_(st), opt_(opt), literalBegin_(literalBegin), literalEnd_(literalEnd) {}

  void Parse(uint32_t b, uint32_t e, std::vector<LzToken>& out) {
    const uint32_t lb = std::max(b, literalBegin_), le = std::min(e, literalEnd_);
    if (lb >= le) {
      ParseRange(st_.ctx, opt_, b, e, out);
      return;
    }
    if (b < lb) ParseRange(st_.ctx, opt_, b, lb, out);
    // Pieces are counted from the region's start, whatever the parse chunks are.
    for (uint32_t p = lb; p < le;) {
      uint32_t q =
          std::min(le, literalBegin_ + ((p - literalBegin_) / kProbePiece + 1) * kProbePiece);
      CodeRegionPiece(p, q, out);
      p = q;
    }
    if (le < e) ParseRange(st_.ctx, opt_, le, e, out);
  }

 private:
  static constexpr uint32_t kProbePiece = 64u << 10;

  void CodeRegionPiece(uint32_t b, uint32_t e, std::vector<LzToken>& out) {
    if (literalPieces_) {
      literalPieces_--;
      AppendLiterals(st_.ctx, b, e, out);
      return;
    }
    // Matches in sampled data are short: a shallow search (8-bit speech at the default level:
    // under 1% larger with 8 steps than with 24, and a quarter faster).
    size_t first = out.size();
    const uint32_t depth = st_.finder->Depth();
    st_.finder->SetDepth(ShallowDepth(depth));
    ParseRange(st_.ctx, opt_, b, e, out);
    st_.finder->SetDepth(depth);
    if (e - b < kProbePiece / 2) return;  // a piece cut short by a chunk: too small to judge
    double lz = EstimateTokenBits(out.data() + first, out.size() - first);
    double lit = EstimateLiteralBits(st_.buf.data() + (b - st_.base), e - b);
    if (lz > lit * kLiteralPiecesAbove) {
      literalPieces_ = backoff_;
      backoff_ = std::min<uint32_t>(backoff_ * 2, 32);
    } else {
      backoff_ = 1;
    }
  }

  LzEncoderState::Impl& st_;
  const LzOptions& opt_;
  const uint32_t literalBegin_, literalEnd_;
  uint32_t literalPieces_ = 0;  // pieces still to send as literals without a probe
  uint32_t backoff_ = 1;        // pieces sent as literals after the next probe that fails
};

// Points the parse context at the stream as it stands, for an entry from entryBegin.
void StartParse(LzEncoderState::Impl& st, uint32_t entryBegin) {
  LzParseContext& ctx = st.ctx;
  ctx.finder = st.finder.get();
  ctx.data = st.buf.data();
  ctx.base = st.base;
  ctx.historyStart = 0;
  ctx.finderPos = entryBegin;
  ctx.maxDistance = st.maxDistance;
  ctx.slots = st.slots.get();
  ctx.state = &st.match;
}

// A multimedia block: its bytes skipped in the finder, written range-coded.
void WriteMultimediaSegment(LzEncoderState::Impl& st, const Segment& s, const LzOptions& opt,
                            BitWriter& bw) {
  LzParseContext& ctx = st.ctx;
  // The fast levels do not index the block's bytes: later matches into sampled data are rare
  // and short.
  if (opt.sparseLiterals) ctx.finderPos = s.end;
  while (ctx.finderPos < s.end) ctx.finder->Skip(ctx.finderPos++);
  WriteMultimediaBlock(bw, st.buf.data() + (s.begin - st.base), s.end - s.begin, s.params);
}

// An LZ segment: parsed in chunks into Huffman blocks. The last planned block of a chunk waits
// for the next chunk, so block boundaries do not follow the chunks (and data that needs one
// table is sent with one, in the open-ended last block). Returns the blocks written.
uint32_t WriteLzSegment(const Segment& s, EntryParser& parser, const LzOptions& entryOpt,
                        uint32_t entryBegin, uint32_t entryEnd,
                        const std::function<void(uint64_t)>& progress,
                        std::vector<LzToken>& tokens, BitWriter& bw) {
  uint32_t blocks = 0;
  tokens.clear();
  for (uint32_t cb = s.begin; cb < s.end;) {
    uint32_t ce = s.end - cb > kParseChunk ? cb + kParseChunk : s.end;
    parser.Parse(cb, ce, tokens);
    // Held tokens are bounded (an open-ended block may be planned to run on and on).
    bool hold = ce < s.end && tokens.size() < kMaxHeldTokens;
    bool last = hold ? s.end == entryEnd : ce == entryEnd;
    size_t used = 0;
    blocks += WriteHuffmanBlocks(bw, tokens.data(), tokens.size(), last, entryOpt, hold, &used);
    if (hold) tokens.erase(tokens.begin(), tokens.begin() + (long)used);
    else tokens.clear();
    cb = ce;
    if (progress) progress(ce - entryBegin);
  }
  return blocks;
}

}  // namespace

// Encodes the entry as the given variant into st. Returns false when the variant cannot be used
// (the state is then unchanged only if the caller passed a copy).
bool EncodeVariant(LzEncoderState::Impl& st, const uint8_t* data, size_t n, LzVariant v,
                   const DataAnalysis& a, const LzOptions& opt, LzEntryResult& r) {
  const uint32_t W = st.windowSize;
  BitWriter bw;
  bw.Reserve(n + n / 64 + 4096);  // incompressible data comes out about as long as it went in
  // The filters work on a copy of the bytes.
  std::vector<uint8_t> filtered;
  const uint8_t* src = data;
  uint32_t flags = 0;
  if (v == LzVariant::kE8 || v == LzVariant::kFileDelta) {
    filtered.assign(data, data + n);
    if (!ApplyFilter(v, a, st.end & (W - 1), W, filtered, bw, &flags)) return false;
    src = filtered.data();
  }
  const uint32_t entryBegin = st.end;
  const uint32_t entryEnd = st.end + (uint32_t)n;
  st.Append(src, n);
  st.finder->SetData(st.buf.data(), st.base, entryEnd);
  // x86 code at the fast levels: a shallow search (at the default level 8 steps instead of 24
  // make the stream under 1% larger and the search a quarter faster). Restored for the entries
  // that follow.
  const uint32_t entryDepth = st.finder->Depth();
  if (v == LzVariant::kE8 && opt.sparseLiterals)
    st.finder->SetDepth(ShallowDepth(entryDepth));

  const std::vector<Segment> segs = PlanSegments(v, a, src, entryBegin, entryEnd, W, opt);
  uint32_t literalBegin = entryEnd, literalEnd = entryEnd;
  if (v == LzVariant::kFileDelta && opt.sparseLiterals) {
    literalBegin = entryBegin + (uint32_t)a.regions[0].begin;
    literalEnd = entryBegin + (uint32_t)a.regions[0].end;
  }
  const LzOptions entryOpt = EntryOptions(v, a, opt);
  EntryParser parser(st, entryOpt, literalBegin, literalEnd);

  StartParse(st, entryBegin);
  std::vector<LzToken> tokens;
  // At most one token per byte, and at most the held tokens plus one chunk: reserved once, so
  // that the vector neither moves nor re-touches fresh pages while it grows.
  tokens.reserve(std::min<size_t>(n, kMaxHeldTokens + kParseChunk));
  for (const Segment& s : segs) {
    if (s.multimedia) {
      WriteMultimediaSegment(st, s, opt, bw);
      r.multimediaBlocks++;
    } else {
      r.huffmanBlocks +=
          WriteLzSegment(s, parser, entryOpt, entryBegin, entryEnd, opt.progress, tokens, bw);
    }
  }
  st.finder->SetDepth(entryDepth);
  st.end = entryEnd;
  st.started = true;
  r.filterFlags = flags;
  r.filterHeaderPresent = flags ? 1 : 0;
  r.packed = bw.Finish();
  return true;
}

void WriteMultimediaBlock(BitWriter& bw, const uint8_t* data, uint32_t n,
                          const MultimediaParams& p) {
  bw.Write(1, 1);
  bw.Write(p.width, 1);
  bw.Write(p.predictor, 3);
  bw.Write(p.channels - 1, 2);
  bw.Write(p.contexts - 1, 2);
  bw.Write(n, 15);
  std::vector<uint8_t> residuals(data, data + n);
  DeltaEncoderBank bank;
  bank.BlockFilter(p.width, p.predictor, p.channels, residuals.data(), n);
  EncodeBlockBytes(bw, residuals.data(), n, p.contexts);
}
