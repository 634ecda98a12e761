// Unit tests of the pieces under the LZ decoder: bit reader, Huffman tables, frequency model,
// delta filters and the E8 filter.
#include <gtest/gtest.h>

#include "codec/delta_filter.h"
#include "codec/e8_filter.h"
#include "codec/huffman_table.h"
#include "codec/packed_input.h"
#include "codec/range_decoder.h"
#include "tests/codec/codec_test_support.h"

namespace {

// Bit i of the stream by the definition: words little-endian, top bit first.
uint32_t StreamBits(const std::vector<uint8_t>& d, uint64_t at, uint32_t n) {
  uint32_t v = 0;
  for (uint32_t k = 0; k < n; ++k) {
    uint64_t i = at + k;
    uint32_t bit = 31 - (uint32_t)(i % 32);
    v = (v << 1) | ((d[(i / 32) * 4 + bit / 8] >> (bit % 8)) & 1);
  }
  return v;
}

TEST(PackedInput, RefillAtWord4087WithABitOffsetIsSeamless) {
  std::vector<uint8_t> data(60000);
  uint32_t x = 12345;
  for (auto& b : data) b = (uint8_t)((x = x * 1103515245 + 12345) >> 16);
  MemorySource source(data);
  PackedInput in;
  ASSERT_TRUE(in.Create(&source));
  in.StartEntry();
  uint64_t at = 0;
  const uint64_t target = 4087ull * 32 + 5;  // word 4087, 5 bits in
  while (at < target) {
    uint32_t n = target - at > 32 ? 32 : (uint32_t)(target - at);
    ASSERT_EQ(in.GetBits(n), StreamBits(data, at, n));
    at += n;
  }
  EXPECT_EQ(in.WordIndex(), 4087u);
  EXPECT_EQ(in.BitOffset(), 5u);
  EXPECT_EQ(source.reads.size(), 1u);
  // 27 bits finish word 4087 and step to 4088: the refill moves words 4088..4095 to the front.
  EXPECT_EQ(in.GetBits(27), StreamBits(data, at, 27));
  at += 27;
  EXPECT_EQ(in.WordIndex(), 0u);
  EXPECT_EQ(source.reads, (std::vector<uint32_t>{16384, 16352}));
  EXPECT_EQ(in.PeekBits(32), StreamBits(data, at, 32));
  // And with a non-zero offset across the step itself.
  for (int i = 0; i < 5000; ++i) {
    uint32_t n = 1 + (i * 7) % 32;
    ASSERT_EQ(in.GetBits(n), StreamBits(data, at, n)) << i;
    at += n;
  }
  in.Destroy();
}

TEST(PackedInput, ShortEntryReadsOnceAndCountsItsData) {
  std::vector<uint8_t> data = {0x78, 0x56, 0x34, 0x12, 0xAA};
  MemorySource source(data);
  PackedInput in;
  ASSERT_TRUE(in.Create(&source));
  in.StartEntry();
  EXPECT_EQ(in.GetBits(16), 0x1234u);  // bit 31 of the little-endian word 0x12345678 first
  EXPECT_EQ(in.GetBits(16), 0x5678u);
  EXPECT_EQ(in.BitsLeftInData(), 8u);
  EXPECT_FALSE(in.PastEnd());
  in.GetBits(9);
  EXPECT_TRUE(in.PastEnd());
  in.Destroy();
}

// The bytes past a short read are zero, whatever an earlier entry left in the buffer: the last
// partial word of an entry is consumed from its top byte down, so its first bits are the bytes
// the source did not deliver.
TEST(PackedInput, BytesPastTheDataAreZeroAfterALongerEntry) {
  MemorySource source(std::vector<uint8_t>(40000, 0xFF));  // fills the buffer and a refill's worth
  PackedInput in;
  ASSERT_TRUE(in.Create(&source));
  in.StartEntry();
  for (int i = 0; i < 5000; ++i) in.GetBits(32);
  source.Serve({0x78, 0x56, 0x34, 0x12, 0xAA});
  in.StartEntry();
  EXPECT_EQ(in.GetBits(32), 0x12345678u);
  EXPECT_EQ(in.GetBits(32), 0x000000AAu);
  in.Destroy();
}

struct BuildCase {
  const char* name;
  std::vector<uint8_t> lengths;
  uint32_t maxLength;
  bool ok;
};

TEST(HuffmanTable, BuildAcceptsOnlyCompleteCodes) {
  std::vector<BuildCase> cases = {
      {"complete 1,2,3,3", {1, 2, 3, 3}, 7, true},
      {"over-subscribed", {1, 1, 2}, 7, false},
      {"incomplete", {1, 2, 3}, 7, false},
      {"no symbol", {0, 0, 0}, 7, false},
      {"one symbol of length 1", {1, 0, 0}, 7, false},
      {"length above the maximum", {8, 8}, 7, false},  // would be complete with 1, 1
      {"all 15 long", std::vector<uint8_t>(310, 0), 15, false},
  };
  for (const BuildCase& c : cases) {
    SCOPED_TRACE(c.name);
    HuffmanTable t;
    ASSERT_TRUE(t.Create((uint32_t)c.lengths.size(), c.maxLength));
    for (size_t i = 0; i < c.lengths.size(); ++i) t.Lengths()[i] = c.lengths[i];
    EXPECT_EQ(t.BuildTable() != 0, c.ok);
    t.Destroy();
  }
}

TEST(HuffmanTable, DecodesEveryCodeLengthUpTo15) {
  // Lengths 1..14 once, 15 twice: complete, with codes in the primary and the secondary tables.
  std::vector<uint8_t> lengths;
  for (int l = 1; l <= 15; ++l) lengths.push_back((uint8_t)l);
  lengths.push_back(15);
  CanonicalCode code(lengths);
  TestBitWriter w;
  std::vector<uint32_t> sent;
  for (int i = 0; i < 200; ++i) {
    uint32_t s = (i * 5) % 16;
    code.Write(w, s);
    sent.push_back(s);
  }
  MemorySource source(w.Finish());
  PackedInput in;
  ASSERT_TRUE(in.Create(&source));
  in.StartEntry();
  HuffmanTable t;
  ASSERT_TRUE(t.Create(16, 15));
  for (size_t i = 0; i < lengths.size(); ++i) t.Lengths()[i] = lengths[i];
  ASSERT_TRUE(t.BuildTable());
  for (uint32_t s : sent) ASSERT_EQ(DecodeSymbol(in, t), s);
  t.Destroy();
  in.Destroy();
}

TEST(HuffmanTable, RunsStopAtTheSymbolCountAndThePreTreeServesTwoTables) {
  std::vector<uint8_t> pre(19, 0);
  pre[0] = 2;   // 0..3 as 2-bit codes would need all four slots; use 0, 1, 17, 18
  pre[1] = 2;
  pre[17] = 2;
  pre[18] = 2;
  CanonicalCode pc(pre);
  TestBitWriter w;
  for (uint8_t l : pre) w.Put(l, 4);
  // Table 1 (4 symbols): 1, 1, then a zero run of 3..10 cut at the count.
  pc.Write(w, 1);
  pc.Write(w, 1);
  pc.Write(w, 17);
  w.Put(7, 3);  // 10 zeros, only 2 fit
  // Table 2 (3 symbols): a zero run that does not fit at all would be wrong; send 1, 1, 0.
  pc.Write(w, 1);
  pc.Write(w, 1);
  pc.Write(w, 0);
  MemorySource source(w.Finish());
  PackedInput in;
  ASSERT_TRUE(in.Create(&source));
  in.StartEntry();
  HuffmanTable preTree, a, b;
  ASSERT_TRUE(preTree.Create(19, 7) && a.Create(4, 15) && b.Create(3, 15));
  ASSERT_TRUE(ReadPreTree(in, preTree));
  EXPECT_TRUE(ReadLengthsWithPreTree(in, preTree, a));
  EXPECT_EQ(std::vector<uint8_t>(a.Lengths(), a.Lengths() + 4), (std::vector<uint8_t>{1, 1, 0, 0}));
  EXPECT_TRUE(ReadLengthsWithPreTree(in, preTree, b));
  EXPECT_EQ(std::vector<uint8_t>(b.Lengths(), b.Lengths() + 3), (std::vector<uint8_t>{1, 1, 0}));
  preTree.Destroy();
  a.Destroy();
  b.Destroy();
  in.Destroy();
}

TEST(FrequencyModel, HalvesAtThe481stSymbol) {
  FrequencyModel m;
  ASSERT_TRUE(m.Create(256, 8, 4096, 1));
  for (int i = 0; i < 480; ++i) m.Update(0);
  EXPECT_EQ(m.total, 4096u);  // 256 + 480 x 8: at the limit, not above it
  EXPECT_EQ(m.frequencies[0], 3841u);
  m.Update(0);  // 4104 > 4096: every count f becomes f - f / 2
  EXPECT_EQ(m.frequencies[0], 3849u - 3849u / 2);
  EXPECT_EQ(m.frequencies[1], 1u);
  EXPECT_EQ(m.total, 1925u + 255u);
  // The search's cumulative tables follow the halving.
  EXPECT_EQ(m.blockStart[1], 1925u + 15u);
  EXPECT_EQ(m.inBlock[2], 1925u + 1u);
  m.Destroy();
}

TEST(FrequencyModel, FindAgreesWithALinearSearch) {
  FrequencyModel m;
  ASSERT_TRUE(m.Create(256, 8, 4096, 1));
  uint32_t x = 7;
  for (int i = 0; i < 5000; ++i) {
    x = x * 1103515245 + 12345;
    // Anywhere, and at both ends of the range.
    for (uint32_t target : {(x >> 8) % m.total, 0u, m.total - 1}) {
      uint32_t s = 0, cum = 0;
      while (cum + m.frequencies[s] <= target) cum += m.frequencies[s++];
      uint32_t got = 0;
      ASSERT_EQ(m.Find(target, &got), s);
      ASSERT_EQ(got, cum);
    }
    // Mostly a cluster of symbols, sometimes any symbol.
    m.Update(i % 3 ? (x >> 20) % 40 + 100 : (x >> 16) % 256);
  }
  m.Destroy();
}

TEST(DeltaFilters, ByteFilterOnARampSwitchesAndThenChecksLessOften) {
  ByteDeltaFilter f;
  f.Reset(0, 255);
  struct Eval {
    uint32_t counter, predictor, mask;
  };
  std::vector<Eval> evals;
  for (uint32_t i = 0; i < 16384; ++i) {
    uint8_t v = (uint8_t)i;
    uint8_t residual = f.predictor == 0 ? v : (uint8_t)(f.history[f.predictor - 1] - v);
    uint32_t maskBefore = f.periodMask;
    ASSERT_EQ(f.Decode(residual), v);
    if ((i & maskBefore) == maskBefore) evals.push_back({i, f.predictor, f.periodMask});
  }
  std::vector<uint32_t> counters;
  for (auto& e : evals) counters.push_back(e.counter);
  EXPECT_EQ(counters, (std::vector<uint32_t>{255, 511, 1023, 2047, 4095, 8191, 12287, 16383}));
  EXPECT_EQ(evals[0].predictor, 1u);
  EXPECT_EQ(evals[0].mask, 511u);
  EXPECT_EQ(evals[1].mask, 1023u);
  EXPECT_EQ(evals[2].mask, 2047u);
  EXPECT_EQ(evals[3].mask, 4095u);
  EXPECT_EQ(evals[4].mask, 4095u);
  for (auto& e : evals) EXPECT_EQ(e.predictor, 1u);
}

TEST(DeltaFilters, WordFilterWithPredictor5PassesValuesUntilItsFirstEvaluation) {
  WordDeltaFilter f;
  f.Reset(5, 255);
  for (uint32_t i = 0; i < 256; ++i) ASSERT_EQ(f.Decode((uint16_t)(i * 301)), (uint16_t)(i * 301));
  EXPECT_LT(f.predictor, 3u);  // evaluation picks a real predictor
}

TEST(DeltaFilters, ThreeChannelsOnTenBytesLeaveTheLastOne) {
  DeltaFilterBank bank;
  for (auto& b : bank.bytes) b.Reset(1, 255);  // predictor 1: output = previous - residual
  uint8_t buf[10] = {1, 2, 3, 1, 2, 3, 1, 2, 3, 99};
  bank.ApplyBytes(buf, 10, 3);
  // Channel c sees residuals r0, r1, r2 and outputs 0 - r0, then (that) - r1, ...
  uint8_t expect[10] = {(uint8_t)-1, (uint8_t)-2, (uint8_t)-3, (uint8_t)-2, (uint8_t)-4,
                        (uint8_t)-6, (uint8_t)-3, (uint8_t)-6, (uint8_t)-9, 99};
  for (int i = 0; i < 10; ++i) EXPECT_EQ(buf[i], expect[i]) << i;
}

struct E8Case {
  const char* name;
  int32_t stored;
  uint32_t expect;
};

TEST(E8Filter, TranslatesCallTargetsWithFileSize10000) {
  std::vector<E8Case> cases = {
      {"absolute target below the size", 5000, 4900},
      {"negative, within the offset", -50, 9950},
      {"negative, beyond the offset: unchanged", -200, (uint32_t)-200},
      {"0x7FFFFFFF: unchanged", 0x7FFFFFFF, 0x7FFFFFFF},
  };
  for (const E8Case& c : cases) {
    SCOPED_TRACE(c.name);
    EntryRecord entry = {};
    entry.e8FileSize = 10000;
    entry.e8Position = 0;
    std::vector<uint8_t> piece(300, 0);
    piece[100] = 0xE8;
    uint32_t u = (uint32_t)c.stored;
    for (int k = 0; k < 4; ++k) piece[101 + k] = (uint8_t)(u >> (8 * k));
    piece[105] = 0xE8;  // right after the value: examined (and translated) only if i skipped 4
    piece[106] = 10;
    E8Filter(piece.data(), (uint32_t)piece.size(), entry);
    uint32_t got = piece[101] | (piece[102] << 8) | (piece[103] << 16) | ((uint32_t)piece[104] << 24);
    EXPECT_EQ(got, c.expect);
    EXPECT_EQ(piece[106], (uint8_t)(10 - 105));  // 10 - offset 105
    EXPECT_EQ(entry.e8Position, 300u);
  }
}

TEST(E8Filter, ShortPiecesAndTheLastSevenBytesAreNotExamined) {
  EntryRecord entry = {};
  entry.e8FileSize = 10000;
  std::vector<uint8_t> small(255, 0);
  small[0] = 0xE8;
  small[1] = 50;
  E8Filter(small.data(), 255, entry);
  EXPECT_EQ(small[1], 50);
  EXPECT_EQ(entry.e8Position, 255u);
  std::vector<uint8_t> piece(256, 0);
  piece[248] = 0xE8;  // i = 248 = n - 8: examined
  piece[249] = 50;
  piece[249 + 1] = 0;
  E8Filter(piece.data(), 256, entry);
  EXPECT_EQ(piece[249], (uint8_t)(50 - (255 + 248)));
}

}  // namespace
