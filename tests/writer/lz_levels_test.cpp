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

TEST(LzLevels, HigherLevelsCompressTextBetter) {
  std::vector<uint8_t> text = TextLike(400000, 9);
  size_t prev = SIZE_MAX;
  for (int level : {1, 3, 5}) {
    LzEntryResult r = CompressEntry(text.data(), text.size(), LzOptions::ForLevel(level), nullptr);
    EXPECT_LT(r.packed.size(), prev) << "level " << level;
    prev = r.packed.size();
  }
}

TEST(LzLevels, RandomDataGrowsOnlyByTableCost) {
  std::vector<uint8_t> data = RandomBytes(200000, 5);
  LzEntryResult r = CompressEntry(data.data(), data.size(), LzOptions::ForLevel(5), nullptr);
  EXPECT_LT(r.packed.size(), data.size() + 400);
}

}  // namespace
