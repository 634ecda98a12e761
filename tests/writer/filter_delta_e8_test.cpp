/*
 * Runs the writer's delta and E8 filters over a buffer, then the decoder's filters over the
 * result, and expects the original bytes back. The filters work in place, so each round trip keeps
 * the untouched data beside the buffer. Other tests look at the byte encoder's adaptive state, a
 * call the E8 encoder must refuse, and how analysis of a file's header leads to the E8 filter or a
 * sample region.
 */
#include <gtest/gtest.h>

#include <random>

#include "codec/delta_filter.h"
#include "codec/e8_filter.h"
#include "tests/writer/lz_roundtrip.h"
#include "writer/delta_filter_encoder.h"
#include "writer/e8_encoder.h"
#include "writer/filter_analysis.h"

namespace {

std::vector<uint8_t> Wave(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = (uint8_t)(100 * sin(i * 0.01 * (1 + i % 3)) + rng() % 7);
  return v;
}

}  // namespace

TEST(FilterDelta, ByteFiltersInvertTheDecoderForEveryPredictorAndChannelCount) {
  std::vector<uint8_t> data = Wave(20000, 1);
  for (uint32_t channels = 1; channels <= 4; ++channels) {
    for (uint32_t pred = 0; pred <= 4; ++pred) {
      std::vector<uint8_t> buf = data;
      DeltaEncoderBank enc;
      enc.BlockFilter(0, pred, channels, buf.data(), buf.size());
      DeltaFilterBank* dec = new DeltaFilterBank();
      dec->BlockFilter(0, pred, channels, buf.data(), (uint32_t)buf.size());
      EXPECT_TRUE(buf == data) << channels << " channels, predictor " << pred;
      delete dec;
    }
  }
}

TEST(FilterDelta, WordFilterInvertsTheDecoder) {
  std::vector<uint8_t> data = Wave(30001, 2);  // odd: the last byte stays as it is
  for (uint32_t pred : {0u, 1u, 2u, 5u}) {
    std::vector<uint8_t> buf = data;
    DeltaEncoderBank enc;
    enc.BlockFilter(1, pred, 1, buf.data(), buf.size());
    // 30001 bytes are 15000 words and one byte over. That byte is checked before decoding, as a
    // round trip alone would hide a change that the decoder undoes.
    EXPECT_EQ(buf.back(), data.back());
    DeltaFilterBank* dec = new DeltaFilterBank();
    dec->BlockFilter(1, pred, 1, buf.data(), (uint32_t)buf.size());
    EXPECT_TRUE(buf == data) << "predictor " << pred;
    delete dec;
  }
}

TEST(FilterDelta, RampSwitchesPredictorAsTheDecoderDoes) {
  ByteDeltaEncoder e;
  e.Reset(0);
  for (uint32_t i = 0; i < 256; ++i) e.Encode((uint8_t)i);
  EXPECT_EQ(e.predictor, 1u);
  EXPECT_EQ(e.periodMask, 511u);
  // The cast wraps 255 to 0, so the difference stays 1 modulo 256 and the ramp is unbroken. At
  // both checks the mask is twice the byte count less one: 511 after 256, 4095 after 2048.
  for (uint32_t i = 256; i < 2048; ++i) e.Encode((uint8_t)i);
  EXPECT_EQ(e.periodMask, 4095u);
}

TEST(FilterE8, EncodedCallsDecodeBackOverPieces) {
  // Calls at many offsets, including ones near piece ends and values on the edge cases.
  const size_t n = 200000;
  std::mt19937 rng(4);
  std::vector<uint8_t> data(n);
  // Values stay below 200, so this fill never produces 0xE8 (232) by itself.
  for (auto& b : data) b = (uint8_t)(rng() % 200);
  for (size_t i = 0; i + 5 < n; i += 7 + rng() % 40) {
    data[i] = 0xE8;
    // i plus rel is a target from 0 to n - 1; the replacement below points far past the file end.
    int32_t rel = (int32_t)(rng() % n) - (int32_t)i;
    if (rng() % 10 == 0) rel = (int32_t)0x7FFFFFFF;
    memcpy(&data[i + 1], &rel, 4);
  }
  for (uint32_t start : {0u, 30000u}) {
    const uint32_t window = 65536;
    std::vector<OutputPiece> pieces = DecoderOutputPieces(start, window, n);
    ASSERT_EQ(pieces[0].length, window - start);
    std::vector<uint8_t> buf = data;
    ASSERT_TRUE(E8Encode(buf.data(), n, pieces));
    // Catches an encoder that changes nothing, which would pass the round trip too.
    EXPECT_FALSE(buf == data);
    EntryRecord rec{};
    rec.e8FileSize = (uint32_t)n;
    for (const OutputPiece& p : pieces) E8Filter(buf.data() + p.offset, (uint32_t)p.length, rec);
    EXPECT_TRUE(buf == data) << "start " << start;
  }
}

TEST(FilterE8, CallToTheFileEndCannotBeRepresented) {
  // No filler byte is 0xE8, so a refusal can only come from the call at p.
  std::vector<uint8_t> data(1000, 0x90);
  const int32_t p = 100;
  int32_t rel = 1000 - p;  // absolute target = file size: the decoder would change it
  data[p] = 0xE8;
  memcpy(&data[p + 1], &rel, 4);
  EXPECT_FALSE(E8Encode(data.data(), data.size(), DecoderOutputPieces(0, 32768, 1000)));
}

TEST(FilterAnalysis, RecognisesExecutablesAndSampledData) {
  std::vector<uint8_t> elf = {0x7F, 'E', 'L', 'F', 2, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, 62, 0};
  elf.resize(4096);
  EXPECT_TRUE(AnalyseData(elf.data(), elf.size()).x86);
  elf[18] = 183;  // AArch64: no E8 filter
  EXPECT_FALSE(AnalyseData(elf.data(), elf.size()).x86);

  std::string pgm = "P5\n# comment\n16 4\n255\n";
  std::vector<uint8_t> img(pgm.begin(), pgm.end());
  img.resize(img.size() + 64, 7);
  DataAnalysis a = AnalyseData(img.data(), img.size());
  ASSERT_EQ(a.regions.size(), 1u);
  EXPECT_EQ(a.regions[0].begin, pgm.size());
  EXPECT_EQ(a.regions[0].channels, 1u);

  // TIFF: the strips, from the first one's start to the last one's end.
  std::vector<uint8_t> tif = MakeTiff(3, 20, 10, 1);
  a = AnalyseData(tif.data(), tif.size());
  ASSERT_EQ(a.regions.size(), 1u);
  EXPECT_EQ(a.regions[0].begin, 8u);
  EXPECT_EQ(a.regions[0].end, 8u + 20 * 10 * 3);
  EXPECT_EQ(a.regions[0].channels, 3u);
  // Offset 654 is the value field of the fourth directory entry: the pixels end at 608, the entry
  // count takes 2 bytes, three entries take 36, and the value sits 8 bytes into its entry.
  tif[8 + 600 + 2 + 3 * 12 + 8] = 5;  // compressed pixels are no sample region
  EXPECT_TRUE(AnalyseData(tif.data(), tif.size()).regions.empty());
  tif = MakeTiff(1, 20, 10, 1);
  // MakeTiff ends with two 4-byte offsets, two 4-byte counts and one 2-byte sample size. The
  // second offset goes from 108 to 109, which leaves a one-byte gap.
  const size_t secondOffset = tif.size() - 2 - 16 + 4;  // strips apart: no region either
  tif[secondOffset] += 1;
  EXPECT_TRUE(AnalyseData(tif.data(), tif.size()).regions.empty());
}
