/*
 * Checks that values fill each 32-bit word from its top bit downwards and that words are stored
 * low byte first. The tests write values of mixed widths, call Finish and examine the bytes, which
 * come in whole words. The last one compares joining two writers with writing the same values
 * straight into one.
 */
#include <gtest/gtest.h>

#include "writer/bit_writer.h"

TEST(BitWriter, FirstBitIsBit31OfLittleEndianWord) {
  BitWriter bw;
  bw.Write(1, 1);       // bit 31
  bw.Write(0x5, 3);     // bits 30..28 = 101
  bw.Write(0xABC, 12);  // bits 27..16
  std::vector<uint8_t> out = bw.Finish();
  ASSERT_EQ(out.size(), 4u);
  uint32_t w = out[0] | (out[1] << 8) | (out[2] << 16) | ((uint32_t)out[3] << 24);
  EXPECT_EQ(w, (1u << 31) | (5u << 28) | (0xABCu << 16));
}

TEST(BitWriter, ValuesStraddleWordsAndBytesAreUnaligned) {
  BitWriter bw;
  bw.Write(0, 3);
  for (int i = 0; i < 10; ++i) bw.WriteByte((uint8_t)(0x11 * i));
  bw.Write(0xFFFFFFFFu, 32);
  EXPECT_EQ(bw.BitCount(), 3u + 80 + 32);
  std::vector<uint8_t> out = bw.Finish();
  ASSERT_EQ(out.size(), 16u);  // 115 bits padded to four words
  // Read back MSB-first over the little-endian words.
  auto bit = [&](size_t i) {
    size_t word = i / 32, off = 31 - i % 32;
    uint32_t w = out[word * 4] | (out[word * 4 + 1] << 8) | (out[word * 4 + 2] << 16) |
                 ((uint32_t)out[word * 4 + 3] << 24);
    return (w >> off) & 1;
  };
  // Skips the three leading zero bits, which put every following byte off a byte boundary.
  size_t at = 3;
  for (int i = 0; i < 10; ++i) {
    uint32_t v = 0;
    for (int k = 0; k < 8; ++k) v = (v << 1) | bit(at++);
    EXPECT_EQ(v, (uint32_t)(0x11 * i) & 0xFF);
  }
  for (int k = 0; k < 32; ++k) EXPECT_EQ(bit(at++), 1u);
  for (; at < 128; ++at) EXPECT_EQ(bit(at), 0u);
}

TEST(BitWriter, AppendToIsBitExact) {
  BitWriter a, b, direct;
  a.Write(0x3, 5);
  direct.Write(0x3, 5);
  for (uint32_t i = 0; i < 40; ++i) {
    // Widths run through 0 to 32, and the 5 bits already in a shift everything appended from b.
    b.Write(i * 2654435761u, i % 33);
    direct.Write(i * 2654435761u, i % 33);
  }
  b.AppendTo(a);
  EXPECT_EQ(a.Finish(), direct.Finish());
}
