#include "archive/crc32.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <random>
#include <vector>

namespace {

TEST(Crc32, RegisterWithoutInversions) {
  EXPECT_EQ(0xCADBBE3Du, Crc32Update(0xFFFFFFFFu, "abc", 3));
  EXPECT_EQ(0xFFFFFFFFu, Crc32Update(0xFFFFFFFFu, "abc", 0));
  EXPECT_EQ(0u, Crc32Update(0xFFFFFFFFu, nullptr, 3));
}

// Every alignment and length against zlib's standard CRC-32 (the inverted register).
TEST(Crc32, AgreesWithZlibOnEveryAlignmentAndSplit) {
  std::mt19937 rng(7);
  std::vector<uint8_t> data(4096 + 16);
  for (auto& b : data) b = (uint8_t)rng();
  for (size_t offset = 0; offset < 8; offset++) {
    // From 256 bytes on the folding path takes over where the processor has it: lengths that
    // end its 64-byte loop with 0..3 further 16-byte pieces and a byte tail.
    for (size_t len : {0, 1, 3, 7, 8, 9, 15, 16, 17, 63, 255, 256, 257, 303, 1000, 4095, 4096}) {
      const uint8_t* p = data.data() + offset;
      uint32_t want = (uint32_t)crc32(0, p, (uInt)len);
      EXPECT_EQ(want, ~Crc32Update(0xFFFFFFFFu, p, len)) << offset << " " << len;
      size_t half = len / 3;
      uint32_t split = Crc32Update(Crc32Update(0xFFFFFFFFu, p, half), p + half, len - half);
      EXPECT_EQ(want, ~split);
    }
  }
}

}  // namespace
