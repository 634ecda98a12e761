/*
 * Encodes blocks of bell-shaped bytes and decodes them with the range decoder, then compares the
 * encoder's size estimate with the bits it writes. Block lengths include zero and ones that the
 * context count does not divide, such as 4097 with 3.
 */
#include <gtest/gtest.h>

#include <random>

#include "codec/range_decoder.h"
#include "tests/codec/codec_test_support.h"
#include "writer/range_encoder.h"

namespace {

std::vector<uint8_t> Skewed(size_t n, uint32_t seed, int spread) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = (uint8_t)(128 + std::normal_distribution<>(0, spread)(rng));
  return v;
}

}  // namespace

TEST(RangeEncoder, BlocksDecodeWithTheDecoder) {
  struct Case {
    uint32_t n, contexts;
    int spread;
  } cases[] = {{0, 1, 3},       {5, 2, 3},     {1000, 1, 2},  {4097, 3, 40},
               {32767, 4, 10},  {32767, 1, 0}, {20000, 2, 90}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.n << " bytes, " << c.contexts << " contexts");
    std::vector<uint8_t> data = Skewed(c.n, c.n + c.contexts, c.spread);
    BitWriter bw;
    bw.Write(0x5, 3);  // the block may start anywhere in a word
    EncodeBlockBytes(bw, data.data(), c.n, c.contexts);
    bw.Write(0x2A, 7);  // and what follows must still be in place
    MemorySource src(bw.Finish());
    PackedInput in;
    MemorySink sink;  // for its error code: the block is decoded into out
    RangeDecoder rd;
    ASSERT_TRUE(in.Create(&src));
    ASSERT_TRUE(rd.Create(&in, &sink));
    in.StartEntry();
    EXPECT_EQ(in.GetBits(3), 5u);
    // The extra byte keeps out.data() a real address when n is 0; the comparison below covers the
    // first n bytes only.
    std::vector<uint8_t> out(c.n + 1);
    ASSERT_TRUE(rd.DecodeBlock(c.contexts, out.data(), c.n));
    EXPECT_TRUE(std::equal(data.begin(), data.end(), out.begin()));
    // This holds only if DecodeBlock leaves the input at the exact bit where the encoder stopped:
    // 0x2A is 0101010, so a position one bit off reads another value.
    EXPECT_EQ(in.GetBits(7), 0x2Au);
    EXPECT_EQ(sink.error, 0u);
    rd.Destroy();
    in.Destroy();
  }
}

TEST(RangeEncoder, EstimateTracksTheRealSize) {
  for (int spread : {1, 8, 60}) {
    std::vector<uint8_t> data = Skewed(30000, spread, spread);
    BitWriter bw;
    EncodeBlockBytes(bw, data.data(), (uint32_t)data.size(), 2);
    double est = EstimateBlockBits(data.data(), (uint32_t)data.size(), 2);
    // The fixed 64 bits keep small estimates from too tight a bound: an estimate of 100000 bits
    // may be off by 2064.
    EXPECT_NEAR((double)bw.BitCount(), est, est * 0.02 + 64) << "spread " << spread;
  }
}
