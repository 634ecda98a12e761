// Feature round trips: each symbol kind and table layout from hand-made token streams, and the
// compressor's filters, multimedia blocks, solid streams and dictionary sizes through the real
// decoder.
#include <gtest/gtest.h>

#include <random>

#include "tests/writer/lz_roundtrip.h"
#include "writer/bit_writer.h"
#include "writer/lz_block_writer.h"
#include "writer/lz_token.h"

namespace {

// Builds a token stream and, beside it, the bytes it must decode to.
struct Script {
  lzf::DistanceSlots slots{4u << 20};
  LzMatchState st;
  std::vector<LzToken> tokens;
  std::vector<uint8_t> out;

  void Lit(uint8_t b) {
    tokens.push_back(LiteralToken(b));
    out.push_back(b);
  }
  void Lits(size_t n, uint32_t seed) {
    std::mt19937 rng(seed);
    for (size_t i = 0; i < n; ++i) Lit((uint8_t)rng());
  }
  // form as in MakeMatchToken; expectSym checks which main symbol was chosen.
  void Match(uint32_t form, uint32_t len, uint32_t dist, uint32_t expectLo, uint32_t expectHi,
             bool preferLong = false) {
    LzToken t;
    ASSERT_TRUE(MakeMatchToken(st, slots, form, len, dist, preferLong, &t))
        << "form " << form << " len " << len << " dist " << dist;
    ASSERT_GE(t.sym, expectLo);
    ASSERT_LE(t.sym, expectHi);
    tokens.push_back(t);
    for (uint32_t i = 0; i < len; ++i) out.push_back(out[out.size() - dist]);
  }
};

}  // namespace

TEST(LzFeatures, EverySymbolKindInEveryTableLayout) {
  Script s;
  s.Lits(300000, 1);
  s.Match(kFormNormal, 2, 3, 261, 261);
  s.Match(kFormNormal, 2, 200, 268, 268);
  s.Match(kFormNormal, 3, 1, 269, 269);
  s.Match(kFormNormal, 3, 16384, 283, 283);
  s.Match(kFormNormal, 4, 17000, 284, 284);
  s.Match(kFormNormal, 300, 1, 308, 308, true);
  s.Match(kFormNormal, 224 + 31 + 4 + 1, 300000, 307, 307);
  s.Match(kFormNormal, 5000, 299000, 308, 308);
  s.Lits(10, 2);
  // Recent distances now, most recent first: 299000, 300000, 1, 17000.
  s.Match(kFormRep0 + 1, 4, 300000, 258, 258);       // repeat slot 0 plus 2 above 262143
  s.Match(kFormLast, 4, 300000, 256, 256);            // repeats the last repeat-match
  s.Match(kFormRep0 + 2, 16640, 299000, 259, 259);    // repeat-length slot 24, longest length
  s.Match(kFormNormal, 3, 16384, 283, 283);
  s.Match(kFormRep0 + 3, 10, 300000, 260, 260);
  s.Match(kFormRep0 + 1, 3, 16384, 258, 258);         // repeat slot 0 plus 1 above 16383
  s.Lits(100, 3);
  const struct {
    int layout;
    uint32_t threshold;
    const char* name;
  } layouts[] = {{1, 0, "one table, pre-tree"}, {2, 0, "one table, length changes"},
                 {3, 255, "two tables, threshold 255"}, {3, 260, "two tables, threshold 260"},
                 {3, 40, "two tables, threshold 40"}};
  LzRoundTrip rt;
  LzOptions opt = LzOptions::ForLevel(3);
  for (const auto& l : layouts) {
    SCOPED_TRACE(l.name);
    SetBlockLayoutOverride({l.layout, l.threshold});
    BitWriter bw;
    // Several blocks with exact counts, the last one open-ended (count 0).
    size_t at = 0;
    while (s.tokens.size() - at > 32767) {
      WriteHuffmanBlock(bw, s.tokens.data() + at, 30000, 30000, opt);
      at += 30000;
    }
    WriteHuffmanBlock(bw, s.tokens.data() + at, s.tokens.size() - at, 0, opt);
    SetBlockLayoutOverride({});
    DecodedEntry d = rt.DecodeRaw(bw.Finish(), s.out.size(), 0, 0, 4u << 20);
    ASSERT_EQ(d.error, 0u);
    EXPECT_TRUE(d.output == s.out);
  }
}

TEST(LzFeatures, FormsThatCannotExpressAMatchAreRefused) {
  lzf::DistanceSlots slots(4u << 20);
  LzMatchState st;
  LzToken t;
  EXPECT_FALSE(MakeMatchToken(st, slots, kFormNormal, 2, 257, false, &t));    // no far length-2
  EXPECT_FALSE(MakeMatchToken(st, slots, kFormNormal, 3, 16385, false, &t));  // nor length-3
  EXPECT_FALSE(MakeMatchToken(st, slots, kFormNormal, 4, 262144, false, &t)); // far needs 5
  EXPECT_FALSE(MakeMatchToken(st, slots, kFormRep0, 4, 7, false, &t));        // no such repeat
  EXPECT_FALSE(MakeMatchToken(st, slots, kFormLast, 4, 7, false, &t));
  EXPECT_EQ(st.ring, 0u);  // nothing pushed by refused forms
}

TEST(LzFeatures, MultimediaBlocksInEachFilterVariant) {
  // Hand-made streams: a multimedia block with the given parameters, then a Huffman block.
  std::vector<uint8_t> wav = MakeWav(16, 2, 20000, 3);
  std::vector<uint8_t> samples(wav.begin() + 44, wav.begin() + 44 + 32767);
  const MultimediaParams cases[] = {
      {0, 0, 1, 1, 0}, {0, 1, 2, 2, 0}, {0, 2, 3, 3, 0}, {0, 3, 4, 4, 0}, {0, 4, 4, 1, 0},
      {1, 0, 1, 1, 0}, {1, 1, 1, 2, 0}, {1, 2, 1, 4, 0}, {1, 5, 1, 3, 0}};
  LzRoundTrip rt;
  LzOptions opt = LzOptions::ForLevel(3);
  for (const MultimediaParams& p : cases) {
    SCOPED_TRACE(testing::Message() << "width " << p.width << " predictor " << p.predictor
                                    << " channels " << p.channels << " contexts " << p.contexts);
    for (uint32_t n : {32767u, 1001u, 0u}) {
      BitWriter bw;
      WriteMultimediaBlock(bw, samples.data(), n, p);
      // Tail: literals then a match reaching back into the multimedia bytes.
      Script s;
      s.out.assign(samples.begin(), samples.begin() + n);
      s.Lits(50, 9);
      if (n > 500) s.Match(kFormNormal, 40, 400, 284, 308);
      WriteHuffmanBlock(bw, s.tokens.data(), s.tokens.size(), 0, opt);
      DecodedEntry d = rt.DecodeRaw(bw.Finish(), s.out.size(), 0, 0, 1u << 20);
      ASSERT_EQ(d.error, 0u) << n;
      EXPECT_TRUE(d.output == s.out) << n;
    }
  }
}

TEST(LzFeatures, AnalysisSendsSampledDataAsMultimediaBlocks) {
  struct Case {
    const char* name;
    std::vector<uint8_t> data;
  } cases[] = {{"16-bit stereo WAV", MakeWav(16, 2, 60000, 1)},
               {"16-bit mono WAV", MakeWav(16, 1, 60000, 2)},
               {"8-bit mono WAV", MakeWav(8, 1, 90000, 3)},
               {"24-bit BMP", MakeBmp(24, 300, 200, 4)},
               {"32-bit BMP", MakeBmp(32, 200, 150, 5)}};
  LzRoundTrip rt;
  for (const Case& c : cases) {
    for (int level : {2, 5}) {
      SCOPED_TRACE(std::string(c.name) + " level " + std::to_string(level));
      LzOptions opt = LzOptions::ForLevel(level);
      opt.allowMultimedia = true;  // on request only
      LzEntryResult r = CompressEntry(c.data.data(), c.data.size(), opt, nullptr);
      opt.allowMultimedia = opt.allowFileDelta = false;
      LzEntryResult plain = CompressEntry(c.data.data(), c.data.size(), opt, nullptr);
      // The best level compares multimedia blocks with the entry-wide delta filter.
      if (level < 5) EXPECT_GT(r.multimediaBlocks, 0u);
      else EXPECT_TRUE(r.multimediaBlocks > 0 || r.filterFlags == kLzFilterDelta);
      EXPECT_LT(r.packed.size(), plain.packed.size());
      DecodedEntry d = rt.Decode(r, c.data.size());
      ASSERT_EQ(d.error, 0u);
      EXPECT_TRUE(d.output == c.data);
    }
  }
}

TEST(LzFeatures, E8FilterOnX86Code) {
  std::vector<uint8_t> code = MakeX86Elf(300000, 7);
  LzRoundTrip rt;
  for (uint32_t dict : {32u << 10, 4u << 20}) {
    LzOptions opt = LzOptions::ForLevel(3, dict);
    LzEntryResult r = CompressEntry(code.data(), code.size(), opt, nullptr);
    EXPECT_EQ(r.filterFlags, (uint32_t)kLzFilterE8);
    EXPECT_EQ(r.filterHeaderPresent, 1);
    opt.allowE8 = false;
    LzEntryResult plain = CompressEntry(code.data(), code.size(), opt, nullptr);
    EXPECT_LT(r.packed.size(), plain.packed.size());
    DecodedEntry d = rt.Decode(r, code.size());
    ASSERT_EQ(d.error, 0u);
    EXPECT_EQ(d.filterFlags, (uint32_t)kLzFilterE8);
    EXPECT_TRUE(d.output == code) << "dictionary " << dict;
  }
}

TEST(LzFeatures, FileDeltaFilterWithExemptHeader) {
  struct Case {
    std::vector<uint8_t> data;
    uint32_t dict;
  } cases[] = {{MakeWav(16, 2, 50000, 8), 32u << 10},   // word filter over many pieces
               {MakeWav(8, 1, 70000, 9), 64u << 10},    // byte filter, one channel
               {MakeBmp(24, 123, 100, 10), 32u << 10},   // three channels, rows not aligned
               // Noisy pixels: probed pieces find that matches do not pay, and the pieces
               // after them go as literals; the directory after the pixels is LZ-coded again.
               {MakeTiff(3, 400, 300, 11), 1u << 20},
               // One piece of 400 KB: the decoder's own limits hand it to the filter thread.
               {MakeWav(16, 2, 100000, 12), 1u << 20}};
  // The decoder without its filter thread, with its own limits, and with the thread taking
  // every entry in stretches of 1000 bytes (which end anywhere in a channel group).
  struct Mode {
    const char* name;
    uint64_t from;
    uint32_t stretch;
  } modes[] = {{"one thread", ~0ull, 0},
               {"default", LzDecoder::kFilterThreadFrom, LzDecoder::kFilterThreadStretch},
               {"filter thread", 0, 1000}};
  for (const Mode& mode : modes) {
    SCOPED_TRACE(mode.name);
    LzRoundTrip rt;
    rt.SetFilterThread(mode.from, mode.stretch);
    for (const Case& c : cases) {
      // Without a request for multimedia blocks, sampled data goes through the entry-wide
      // filter.
      LzOptions opt = LzOptions::ForLevel(3, c.dict);
      LzEntryResult r = CompressEntry(c.data.data(), c.data.size(), opt, nullptr);
      ASSERT_EQ(r.filterFlags, (uint32_t)kLzFilterDelta);
      EXPECT_EQ(r.multimediaBlocks, 0u);
      DecodedEntry d = rt.Decode(r, c.data.size());
      ASSERT_EQ(d.error, 0u);
      EXPECT_TRUE(d.output == c.data);
      // The header is exempt: the first bytes of the output are the file's own header.
      EXPECT_TRUE(std::equal(c.data.begin(), c.data.begin() + 44, d.output.begin()));
    }
  }
}

TEST(LzFeatures, SolidStreamOverSeveralWindows) {
  // Entries of a solid stream with a 64 KiB window: matches reach into earlier entries, entries
  // end mid-window, an E8 entry's pieces start at the old window position.
  const uint32_t dict = 64u << 10;
  std::vector<std::vector<uint8_t>> entries;
  std::vector<uint8_t> base = TextLike(40000, 1);
  entries.push_back(base);
  entries.push_back(std::vector<uint8_t>(base.begin() + 100, base.begin() + 30000));
  entries.push_back({});
  entries.push_back(TextLike(150000, 2));
  entries.push_back(MakeX86Elf(100000, 3));
  entries.push_back(MakeWav(16, 2, 30000, 4));
  entries.push_back(std::vector<uint8_t>(base.begin(), base.begin() + 777));
  for (int level : {1, 3, 5}) {
    SCOPED_TRACE("level " + std::to_string(level));
    LzEncoderState state;
    LzRoundTrip rt;
    // The WAV entry's filter runs on the decoder's second thread (where it has one) from the
    // old window position on.
    rt.SetFilterThread(0, 4096);
    size_t solidTotal = 0, aloneTotal = 0;
    for (size_t i = 0; i < entries.size(); ++i) {
      const std::vector<uint8_t>& e = entries[i];
      LzOptions opt = LzOptions::ForLevel(level, dict);
      LzEntryResult r = CompressEntry(e.data(), e.size(), opt, &state);
      EXPECT_EQ(r.solid, i > 0);
      solidTotal += r.packed.size();
      aloneTotal += CompressEntry(e.data(), e.size(), opt, nullptr).packed.size();
      DecodedEntry d = rt.Decode(r, e.size());
      ASSERT_EQ(d.error, 0u) << "entry " << i;
      ASSERT_TRUE(d.output == e) << "entry " << i;
    }
    EXPECT_LT(solidTotal, aloneTotal);
  }
}

TEST(LzFeatures, SolidStreamKeepsItsDictionary) {
  LzEncoderState state;
  std::vector<uint8_t> a = TextLike(1000, 1);
  CompressEntry(a.data(), a.size(), LzOptions::ForLevel(3, 1u << 20), &state);
  EXPECT_THROW(CompressEntry(a.data(), a.size(), LzOptions::ForLevel(3, 2u << 20), &state),
               std::invalid_argument);
  state.Reset();
  EXPECT_FALSE(CompressEntry(a.data(), a.size(), LzOptions::ForLevel(3, 2u << 20), &state).solid);
  EXPECT_THROW(LzDictionaryCode(3u << 20), std::invalid_argument);
}

TEST(LzFeatures, EveryDictionarySizeReachesItsFarthestDistances) {
  // A random block repeated at almost the window's distance: only a match at that distance
  // makes the second copy cheap. 2 MiB and 4 MiB use their own distance-slot tables.
  LzRoundTrip rt;
  for (uint32_t d = 0; d <= 7; ++d) {
    const uint32_t dict = 1u << (d + 15);
    SCOPED_TRACE("dictionary " + std::to_string(dict));
    const size_t block = 20000;
    std::vector<uint8_t> data = RandomBytes(block, d);
    std::vector<uint8_t> gap = RandomBytes(dict - block - 100, d + 100);
    data.insert(data.end(), gap.begin(), gap.end());
    data.insert(data.end(), data.begin(), data.begin() + block);
    std::vector<uint8_t> fresh = data;  // the same without the repeat
    std::vector<uint8_t> other = RandomBytes(block, d + 200);
    std::copy(other.begin(), other.end(), fresh.end() - block);
    // The binary tree finds the far copy whatever the hash buckets hold in between (the fast
    // levels' short hash chains need not, on random data).
    for (int level : {4}) {
      LzOptions opt = LzOptions::ForLevel(level, dict);
      LzEntryResult r = CompressEntry(data.data(), data.size(), opt, nullptr);
      size_t without = CompressEntry(fresh.data(), fresh.size(), opt, nullptr).packed.size();
      EXPECT_EQ(r.dictionaryCode, d);
      EXPECT_LT(r.packed.size() + block * 9 / 10, without) << "level " << level;
      DecodedEntry out = rt.Decode(r, data.size());
      ASSERT_EQ(out.error, 0u);
      EXPECT_TRUE(out.output == data);
    }
  }
}

TEST(LzFeatures, StreamsPastThePositionLimitMoveTheirPositionsDown) {
  // Positions are 32-bit; past LzOptions::rebaseAbove they are moved down by whole windows. A
  // limit of 2 MiB (pieces of 1 MiB, 16 windows) runs that on a few megabytes: a stand-alone entry over the limit is coded
  // in pieces, a solid stream is moved down between its entries (and inside an entry that
  // passes the limit by itself). Every entry must decode to its bytes, and forgetting nothing
  // within the window, the stream stays about as small as with the real limit.
  const uint32_t dict = 64u << 10;
  std::vector<uint8_t> text = TextLike(3u << 20, 7);
  std::vector<uint8_t> mixed = TextLike(2u << 20, 8);
  std::vector<uint8_t> noise = RandomBytes(300000, 9);
  mixed.insert(mixed.end(), noise.begin(), noise.end());
  // Repeats at almost a window's distance across the piece boundaries.
  for (size_t i = 0; i < 200000; ++i) mixed.push_back(mixed[mixed.size() - dict + 1000]);
  struct Case {
    const char* what;
    std::vector<std::vector<uint8_t>> entries;
    bool solid;
  };
  std::vector<std::vector<uint8_t>> pieces;
  for (size_t at = 0; at < text.size(); at += 200000)
    pieces.emplace_back(text.begin() + at, text.begin() + std::min(text.size(), at + 200000));
  std::vector<Case> cases = {
      {"one entry, text", {text}, false},
      {"one entry, text, noise and far repeats", {mixed}, false},
      {"solid stream of small entries", pieces, true},
      {"solid stream with an entry over the limit", {pieces[0], mixed, pieces[1]}, true},
  };
  for (int level : {1, 3, 5}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + ", level " + std::to_string(level));
      LzOptions low = LzOptions::ForLevel(level, dict);
      low.rebaseAbove = 2u << 20;
      LzOptions real = LzOptions::ForLevel(level, dict);
      LzEncoderState lowState, realState, piecesState;
      LzRoundTrip rt;
      size_t lowBytes = 0, realBytes = 0;
      for (size_t i = 0; i < c.entries.size(); ++i) {
        const std::vector<uint8_t>& e = c.entries[i];
        // An entry over the limit can also be read piece by piece: the same stream.
        LzEncoderState* pieces = c.solid ? &piecesState : nullptr;
        std::vector<uint8_t> fromPieces;
        if (LzCodesInPieces(e.size(), low, pieces)) {
          size_t at = 0;
          fromPieces = CompressEntryPieces(e.size(), [&](uint8_t* out, size_t n) {
            EXPECT_LE(at + n, e.size());
            memcpy(out, e.data() + at, n);
            at += n;
            return true;
          }, low, pieces).packed;
        } else {
          fromPieces = CompressEntry(e.data(), e.size(), low, pieces).packed;
        }
        LzEntryResult r = CompressEntry(e.data(), e.size(), low, c.solid ? &lowState : nullptr);
        EXPECT_TRUE(fromPieces == r.packed) << "entry " << i;
        EXPECT_EQ(LzCodesInPieces(e.size(), low, nullptr), e.size() > low.rebaseAbove);
        lowBytes += r.packed.size();
        realBytes += CompressEntry(e.data(), e.size(), real, c.solid ? &realState : nullptr)
                         .packed.size();
        EXPECT_EQ(r.solid, c.solid && i > 0);
        DecodedEntry d = rt.Decode(r, e.size());
        ASSERT_EQ(d.error, 0u) << "entry " << i;
        ASSERT_TRUE(d.output == e) << "entry " << i;
      }
      EXPECT_LT(lowBytes, realBytes * 1.03);
    }
  }
}
