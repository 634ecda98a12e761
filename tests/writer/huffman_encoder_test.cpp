#include <gtest/gtest.h>

#include <random>

#include "codec/huffman_table.h"
#include "tests/codec/codec_test_support.h"
#include "writer/huffman_encoder.h"

namespace {

// Kraft sum scaled by 2^max: equals 2^max exactly for a complete code.
uint64_t Kraft(const uint8_t* len, uint32_t n, uint32_t max) {
  uint64_t s = 0;
  for (uint32_t i = 0; i < n; ++i)
    if (len[i]) s += 1ull << (max - len[i]);
  return s;
}

}  // namespace

TEST(HuffmanEncoder, LengthsAreCompleteAndLimited) {
  std::mt19937 rng(3);
  struct Case {
    uint32_t n, max;
    bool skewed;
  } cases[] = {{310, 15, true}, {310, 15, false}, {19, 7, true}, {56, 15, true}, {25, 15, false}};
  for (const Case& c : cases) {
    std::vector<uint32_t> freq(c.n);
    // Skewed frequencies are powers of two up to 2^23, whose wide spread pushes rare symbols
    // towards the length limit. The others run from 0 to 999, so unused symbols can occur and have
    // to get length 0.
    for (uint32_t i = 0; i < c.n; ++i)
      freq[i] = c.skewed ? (uint32_t)(1u << (rng() % 24)) : (uint32_t)(rng() % 1000);
    std::vector<uint8_t> len(c.n);
    BuildCodeLengths(freq.data(), c.n, c.max, len.data());
    for (uint32_t i = 0; i < c.n; ++i) {
      EXPECT_LE(len[i], c.max);
      EXPECT_EQ(len[i] == 0, freq[i] == 0);
    }
    EXPECT_EQ(Kraft(len.data(), c.n, c.max), 1ull << c.max);
  }
}

TEST(HuffmanEncoder, MatchesUnlimitedHuffmanWhenTheLimitDoesNotBind) {
  // Frequencies 1, 1, 2, 4, 8: Huffman lengths 4, 4, 3, 2, 1 (cost 1*4+1*4+2*3+4*2+8 = 30).
  uint32_t freq[5] = {1, 1, 2, 4, 8};
  uint8_t len[5];
  BuildCodeLengths(freq, 5, 15, len);
  EXPECT_EQ(CodedBits(freq, len, 5), 30u);
  // Limited to 3 bits the optimum is 3,3,3,3,1 (cost 3+3+6+12+8 = 32).
  BuildCodeLengths(freq, 5, 3, len);
  EXPECT_EQ(CodedBits(freq, len, 5), 32u);
  // Four 3-bit codes and one 1-bit code: 1 + 1 + 1 + 1 + 4 = 8, which is 2^3.
  EXPECT_EQ(Kraft(len, 5, 3), 8u);
}

TEST(HuffmanEncoder, DegenerateAlphabetsStillGiveACompleteCode) {
  uint32_t none[56] = {};
  uint32_t one[56] = {};
  one[40] = 7;
  uint8_t len[56];
  for (const uint32_t* f : {none, one}) {
    BuildCodeLengths(f, 56, 15, len);
    EXPECT_EQ(Kraft(len, 56, 15), 1ull << 15);
  }
  // len still holds the result for the last array in the list, so the order {none, one} matters. A
  // 1-bit code fills only half of the code space (2^14 of 2^15), so the complete sum above means
  // that unused symbols were given lengths as well.
  EXPECT_EQ(len[40], 1);
}

TEST(HuffmanEncoder, CanonicalCodesDecodeWithTheDecoderTables) {
  // Write codes for a random text, decode them with HuffmanTable, through both length codings.
  std::mt19937 rng(11);
  std::vector<uint32_t> freq(310, 0);
  std::vector<uint32_t> syms;
  for (int i = 0; i < 5000; ++i) {
    uint32_t s = (uint32_t)std::min<double>(309, std::abs(std::normal_distribution<>(0, 60)(rng)));
    syms.push_back(s);
    freq[s]++;
  }
  HuffmanCode code;
  code.Build(freq.data(), 310, 15);
  for (int mode = 0; mode < 2; ++mode) {
    SCOPED_TRACE(mode ? "delta" : "pre-tree");
    BitWriter bw;
    if (mode == 0) {
      PreTreeGroup g;
      g.Add(code.lengths.data(), 310);
      g.Finish();
      g.Write(bw);
    } else {
      WriteLengthsDelta(bw, code.lengths.data(), 310);
    }
    for (uint32_t s : syms) code.Put(bw, s);
    MemorySource src(bw.Finish());
    PackedInput in;
    ASSERT_TRUE(in.Create(&src));
    in.StartEntry();
    HuffmanTable pre, table;
    ASSERT_TRUE(pre.Create(19, 7));
    ASSERT_TRUE(table.Create(310, 15));
    if (mode == 0) {
      ASSERT_TRUE(ReadPreTree(in, pre));
      ASSERT_TRUE(ReadLengthsWithPreTree(in, pre, table));
    } else {
      ASSERT_TRUE(ReadLengthsDelta(in, table));
    }
    for (uint32_t i = 0; i < 310; ++i) ASSERT_EQ(table.Lengths()[i], code.lengths[i]);
    for (uint32_t s : syms) ASSERT_EQ(DecodeSymbol(in, table), s);
    pre.Destroy();
    table.Destroy();
    in.Destroy();
  }
}

// Smoothing for cheaper tables: a stretch of at least four used symbols with close counts gets
// their mean (so one length, sent as a run); unused symbols stay unused, used ones used, and
// stretches too short or too uneven keep their counts.
TEST(HuffmanEncoder, SmoothedCountsGiveRunsOfOneLength) {
  struct Case {
    std::vector<uint32_t> in;
    double tolerance;
    std::vector<uint32_t> out;
  } cases[] = {
      {{10, 11, 9, 10, 0, 5}, 0.25, {10, 10, 10, 10, 0, 5}},
      {{10, 11, 9, 0, 10, 12}, 0.25, {10, 11, 9, 0, 10, 12}},       // three: too short
      {{100, 10, 11, 9, 10, 1000}, 0.25, {100, 10, 10, 10, 10, 1000}},
      {{1, 2, 1, 3, 1}, 0.1, {2, 2, 2, 2, 2}},                         // at least 2 apart allowed
      {{1, 1, 1, 1, 1, 40, 40, 40, 40}, 0.3, {1, 1, 1, 1, 1, 40, 40, 40, 40}},
      {{0, 0, 0, 0}, 0.5, {0, 0, 0, 0}},
      {{3, 1, 1, 1, 1}, 0.2, {1, 1, 1, 1, 1}},  // the mean 7 / 5 rounds down
      {{7, 7, 7, 7, 30, 30, 30, 30}, 0.3, {7, 7, 7, 7, 30, 30, 30, 30}},
  };
  for (const Case& c : cases) {
    std::vector<uint32_t> got(c.in.size());
    SmoothCountsForRuns(c.in.data(), (uint32_t)c.in.size(), c.tolerance, got.data());
    EXPECT_EQ(got, c.out);
    for (size_t i = 0; i < c.in.size(); ++i) EXPECT_EQ(got[i] == 0, c.in[i] == 0) << i;
  }
}

TEST(HuffmanEncoder, PreTreeRunsAreCutAtEachTable) {
  // Two tables sharing one pre-tree: the second starts with a zero run and a repeated length,
  // which must not lean on the first table's last length.
  std::vector<uint8_t> a(25, 0), b(56, 0);
  a[0] = 1; a[1] = 2; a[2] = 2;  // then 22 zeros up to the end of a
  for (int i = 20; i < 52; ++i) b[i] = 5;  // 20 zeros, a run of 32 fives, 4 zeros
  ASSERT_EQ(Kraft(b.data(), 56, 15), 1ull << 15);
  PreTreeGroup g;
  g.Add(a.data(), 25);
  g.Add(b.data(), 56);
  g.Finish();
  BitWriter bw;
  g.Write(bw);
  EXPECT_EQ(bw.BitCount(), g.Bits());
  MemorySource src(bw.Finish());
  PackedInput in;
  ASSERT_TRUE(in.Create(&src));
  in.StartEntry();
  HuffmanTable pre, ta, tb;
  ASSERT_TRUE(pre.Create(19, 7) && ta.Create(25, 15) && tb.Create(56, 15));
  ASSERT_TRUE(ReadPreTree(in, pre));
  ASSERT_TRUE(ReadLengthsWithPreTree(in, pre, ta));
  ASSERT_TRUE(ReadLengthsWithPreTree(in, pre, tb));
  EXPECT_TRUE(std::equal(a.begin(), a.end(), ta.Lengths()));
  EXPECT_TRUE(std::equal(b.begin(), b.end(), tb.Lengths()));
  pre.Destroy();
  ta.Destroy();
  tb.Destroy();
  in.Destroy();
}
