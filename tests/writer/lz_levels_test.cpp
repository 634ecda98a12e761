// Round trips through the real decoder at every level, over inputs of different character.
#include <gtest/gtest.h>

#include "tests/writer/lz_roundtrip.h"

namespace {

struct Input {
  const char* name;
  std::vector<uint8_t> data;
};

std::vector<Input> Inputs() {
  std::vector<Input> v;
  v.push_back({"empty", {}});
  v.push_back({"one byte", {0x41}});
  v.push_back({"random 100k", RandomBytes(100000, 1)});
  v.push_back({"text 300k", TextLike(300000, 2)});
  std::vector<uint8_t> runs(200000, 'a');
  for (size_t i = 0; i < runs.size(); i += 997) runs[i] = (uint8_t)(i >> 3);
  v.push_back({"long runs", runs});
  std::vector<uint8_t> src = ReadSourceFile("writer/lz_parser.cpp");
  v.push_back({"source file", src});
  return v;
}

TEST(LzLevels, EveryLevelRoundTrips) {
  LzRoundTrip rt;
  for (const Input& in : Inputs()) {
    for (int level = 1; level <= 5; ++level) {
      SCOPED_TRACE(std::string(in.name) + " level " + std::to_string(level));
      LzOptions opt = LzOptions::ForLevel(level);
      LzEntryResult r = CompressEntry(in.data.data(), in.data.size(), opt, nullptr);
      EXPECT_FALSE(r.solid);
      EXPECT_EQ(r.packed.size() % 4, 0u);
      DecodedEntry d = rt.Decode(r, in.data.size());
      ASSERT_EQ(d.error, 0u);
      ASSERT_EQ(d.output.size(), in.data.size());
      EXPECT_TRUE(d.output == in.data);
    }
  }
}

// The optimal parse's further passes over each window (matches from the cache of the first
// pass, prices from what it chose) and a faster decay of the running prices: every combination
// round-trips, stand-alone and as a solid stream of two entries, and a pass makes source text
// smaller.
TEST(LzLevels, OptimalRepassesRoundTrip) {
  LzRoundTrip rt;
  std::vector<Input> inputs = Inputs();
  inputs.push_back({"x86 code", MakeX86Elf(300000, 4)});
  struct Setting {
    int level;
    uint32_t passes;
    uint32_t decayAbove;
  } settings[] = {{4, 1, 1u << 16}, {5, 1, 16384}, {5, 2, 8192}, {5, 0, 8192}};
  for (const Input& in : inputs) {
    for (const Setting& s : settings) {
      SCOPED_TRACE(std::string(in.name) + " level " + std::to_string(s.level) + " passes " +
                   std::to_string(s.passes) + " decay " + std::to_string(s.decayAbove));
      LzOptions opt = LzOptions::ForLevel(s.level);
      opt.optimalPasses = s.passes;
      opt.priceDecayAbove = s.decayAbove;
      LzEntryResult r = CompressEntry(in.data.data(), in.data.size(), opt, nullptr);
      DecodedEntry d = rt.Decode(r, in.data.size());
      ASSERT_EQ(d.error, 0u);
      EXPECT_TRUE(d.output == in.data);
      LzEncoderState state;
      for (int k = 0; k < 2; ++k) {
        LzEntryResult part = CompressEntry(in.data.data(), in.data.size(), opt, &state);
        EXPECT_EQ(part.solid, k == 1);
        DecodedEntry e = rt.Decode(part, in.data.size());
        ASSERT_EQ(e.error, 0u);
        EXPECT_TRUE(e.output == in.data);
      }
    }
  }
  std::vector<uint8_t> src = ReadSourceFile("writer/lz_parser.cpp");
  LzOptions one = LzOptions::ForLevel(5);
  one.optimalPasses = 0;
  LzOptions two = one;
  two.optimalPasses = 1;
  EXPECT_LT(CompressEntry(src.data(), src.size(), two, nullptr).packed.size(),
            CompressEntry(src.data(), src.size(), one, nullptr).packed.size());
}

TEST(LzLevels, HigherLevelsCompressTextBetter) {
  std::vector<uint8_t> text = TextLike(400000, 9);
  size_t prev = SIZE_MAX;
  for (int level : {1, 3, 5}) {
    LzEntryResult r = CompressEntry(text.data(), text.size(), LzOptions::ForLevel(level), nullptr);
    EXPECT_LT(r.packed.size(), prev) << "level " << level;
    prev = r.packed.size();
  }
}

// The default level searches a small stand-alone file deeper than a large one.
TEST(LzLevels, SmallEntriesAtTheDefaultLevelSearchDeeper) {
  std::vector<uint8_t> src = ReadSourceFile("writer/lz_parser.cpp");
  ASSERT_GT(src.size(), 8000u);
  ASSERT_LT(src.size(), 256u << 10);
  LzOptions opt = LzOptions::ForLevel(3);
  LzEntryResult deep = CompressEntry(src.data(), src.size(), opt, nullptr);
  opt.smallEntryBytes = 0;
  LzEntryResult shallow = CompressEntry(src.data(), src.size(), opt, nullptr);
  EXPECT_LT(deep.packed.size(), shallow.packed.size());
  LzRoundTrip rt;
  DecodedEntry d = rt.Decode(deep, src.size());
  ASSERT_EQ(d.error, 0u);
  EXPECT_TRUE(d.output == src);
}

TEST(LzLevels, MatchPenaltyLeavesOutMatchesThatSaveLittle) {
  // The optimal parse with a price on every match (what 16-bit samples get at the best levels):
  // the stream grows a little and still decodes; 16-bit samples are parsed that way whatever the
  // caller's setting.
  std::vector<uint8_t> text = TextLike(200000, 4);
  std::vector<uint8_t> wav = MakeWav(16, 2, 60000, 5);
  LzOptions opt = LzOptions::ForLevel(5);
  LzEntryResult plain = CompressEntry(text.data(), text.size(), opt, nullptr);
  LzEntryResult wavPlain = CompressEntry(wav.data(), wav.size(), opt, nullptr);
  opt.matchPenaltyBits = 8;
  LzEntryResult priced = CompressEntry(text.data(), text.size(), opt, nullptr);
  LzEntryResult wavPriced = CompressEntry(wav.data(), wav.size(), opt, nullptr);
  EXPECT_GT(priced.packed.size(), plain.packed.size());
  EXPECT_LT(priced.packed.size(), plain.packed.size() * 11 / 10);
  ASSERT_EQ(wavPlain.filterFlags, (uint32_t)kLzFilterDelta);
  EXPECT_TRUE(wavPriced.packed == wavPlain.packed);
  LzRoundTrip rt;
  for (const auto& [r, data] : {std::pair{&priced, &text}, std::pair{&wavPriced, &wav}}) {
    DecodedEntry d = rt.Decode(*r, data->size());
    ASSERT_EQ(d.error, 0u);
    EXPECT_TRUE(d.output == *data);
  }
}

TEST(LzLevels, RandomDataGrowsOnlyByTableCost) {
  std::vector<uint8_t> data = RandomBytes(200000, 5);
  LzEntryResult r = CompressEntry(data.data(), data.size(), LzOptions::ForLevel(5), nullptr);
  EXPECT_LT(r.packed.size(), data.size() + 400);
}

}  // namespace

namespace {

TEST(LzLevels, StandAloneEntriesGetTheWindowTheyNeed) {
  // Requested 4 MiB; entries of 1 byte, 40 000 bytes and exactly 64 KiB need 32 KiB, 64 KiB and
  // 64 KiB windows. A solid stream keeps the size it was asked for.
  LzRoundTrip rt;
  struct Case {
    size_t size;
    uint32_t code;
  } cases[] = {{1, 0}, {40000, 1}, {65536, 1}, {65537, 2}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.size);
    std::vector<uint8_t> data = TextLike(c.size, 3);
    LzEntryResult r = CompressEntry(data.data(), data.size(), LzOptions::ForLevel(3, 4u << 20),
                                    nullptr);
    EXPECT_EQ(r.dictionaryCode, c.code);
    DecodedEntry d = rt.Decode(r, data.size());
    ASSERT_EQ(d.error, 0u);
    EXPECT_TRUE(d.output == data);
  }
  LzEncoderState solid;
  std::vector<uint8_t> small = TextLike(1000, 4);
  LzEntryResult r = CompressEntry(small.data(), small.size(), LzOptions::ForLevel(3), &solid);
  EXPECT_EQ(r.dictionaryCode, 7u);
}

TEST(LzLevels, NoiseOverSeveralParseChunksNeedsFewTables) {
  // 3 MB of random bytes: one table serves it all, so the blocks run across the compressor's
  // 1 MiB parse chunks and the last one is open-ended.
  std::vector<uint8_t> data = RandomBytes(3000000, 11);
  LzRoundTrip rt;
  for (int level : {1, 3}) {
    SCOPED_TRACE(level);
    LzEntryResult r = CompressEntry(data.data(), data.size(), LzOptions::ForLevel(level), nullptr);
    EXPECT_LE(r.huffmanBlocks, 3u);
    EXPECT_LT(r.packed.size(), data.size() + 2000);  // ~90 closed blocks would cost more
    DecodedEntry d = rt.Decode(r, data.size());
    ASSERT_EQ(d.error, 0u);
    EXPECT_TRUE(d.output == data);
  }
}

TEST(LzLevels, FastLevelsReachBeyondTheirLinkTable) {
  // A random block repeated 1.5 MiB later, with one repeated byte in between: the fast levels'
  // link table covers 64 Ki positions, but the newest position of each hash is still
  // remembered (the gap fills one bucket only), so the repeat is found far back.
  std::vector<uint8_t> data = RandomBytes(30000, 21);
  std::vector<uint8_t> gap(1500000, 0x55);
  data.insert(data.end(), gap.begin(), gap.end());
  data.insert(data.end(), data.begin(), data.begin() + 30000);
  std::vector<uint8_t> fresh = data;
  std::vector<uint8_t> other = RandomBytes(30000, 23);
  std::copy(other.begin(), other.end(), fresh.end() - 30000);
  LzRoundTrip rt;
  LzEntryResult r = CompressEntry(data.data(), data.size(), LzOptions::ForLevel(3), nullptr);
  size_t without =
      CompressEntry(fresh.data(), fresh.size(), LzOptions::ForLevel(3), nullptr).packed.size();
  EXPECT_LT(r.packed.size() + 25000, without);
  DecodedEntry d = rt.Decode(r, data.size());
  ASSERT_EQ(d.error, 0u);
  EXPECT_TRUE(d.output == data);
}

}  // namespace
