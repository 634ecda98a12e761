// Blowfish: the published vectors (halves most significant byte first), the archive's
// little-endian block layout, and OpenSSL's BF_ecb_encrypt as an oracle with reversed halves.
#include "crypto/blowfish.h"

#include <gtest/gtest.h>
#include <openssl/blowfish.h>

#include "common/byte_order.h"
#include "tests/crypto/test_support.h"

namespace {

TEST(Blowfish, PublishedVectors) {
  for (const auto& c : LoadVectors("blowfish.txt")) {
    SCOPED_TRACE("key " + c.at("key") + " plaintext " + c.at("plaintext"));
    const Bytes key = FromHex(c.at("key"));
    const Bytes plain = FromHex(c.at("plaintext"));
    const Bytes cipher = FromHex(c.at("ciphertext"));
    BlowfishContext ctx;
    // A refused key ends the whole test here, since the block calls below need a filled key
    // schedule.
    ASSERT_EQ(BlowfishSetKey(&ctx, key.data(), key.size()), 1);
    uint32_t l = LoadBe32(plain.data()), r = LoadBe32(plain.data() + 4);
    BlowfishEncryptBlock(&ctx, &l, &r);
    EXPECT_EQ(l, LoadBe32(cipher.data()));
    EXPECT_EQ(r, LoadBe32(cipher.data() + 4));
    // Decryption starts from the l and r that encryption left in place, so this checks the round
    // trip as well as the vector.
    BlowfishDecryptBlock(&ctx, &l, &r);
    EXPECT_EQ(l, LoadBe32(plain.data()));
    EXPECT_EQ(r, LoadBe32(plain.data() + 4));

    // The same vector in archive byte order: each half's bytes reversed.
    Bytes le = plain;
    // Reversing each 4-byte half makes a little-endian load yield the value LoadBe32 gave above;
    // the second reversal puts the result back in the vector's order for comparison.
    ReverseWords(le.data(), le.size());
    BlowfishEncryptBlocksLe(&ctx, le.data(), 1);
    ReverseWords(le.data(), le.size());
    EXPECT_EQ(ToHex(le), ToHex(cipher));
  }
}

TEST(Blowfish, LittleEndianHalves) {
  // Bytes 0-3 are the left half read little-endian, bytes 4-7 the right half.
  const uint8_t key[16] = {0};
  BlowfishContext ctx;
  ASSERT_EQ(BlowfishSetKey(&ctx, key, sizeof(key)), 1);
  uint8_t block[8] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08};
  uint32_t l = 0x04030201, r = 0x08070605;
  // The word call serves as the expected value for the byte call, so this test pins only the
  // layout: bytes 01 02 03 04 must load as 0x04030201.
  BlowfishEncryptBlock(&ctx, &l, &r);
  BlowfishEncryptBlocksLe(&ctx, block, 1);
  EXPECT_EQ(LoadLe32(block), l);
  EXPECT_EQ(LoadLe32(block + 4), r);
}

TEST(Blowfish, MatchesOpensslWithReversedHalves) {
  // The fixed seed repeats the same keys and data on every run, so a reported trial number can be
  // reproduced.
  std::mt19937_64 rng(0xB10F);
  for (int trial = 0; trial < 100; ++trial) {
    // Lengths run from 1 to kBlowfishMaxKeyLength inclusive; zero is never drawn.
    const size_t keyLength = 1 + rng() % kBlowfishMaxKeyLength;
    const Bytes key = RandomBytes(rng, keyLength);
    const size_t blocks = 1 + rng() % 20;
    const Bytes plain = RandomBytes(rng, 8 * blocks);

    BF_KEY ref;
    BF_set_key(&ref, static_cast<int>(keyLength), key.data());
    Bytes expected = plain;
    // BF_ecb_encrypt loads halves most significant byte first, so 01 02 03 04 must become 04 03 02
    // 01 to be read as 0x04030201.
    ReverseWords(expected.data(), expected.size());
    for (size_t b = 0; b < blocks; ++b) {
      // Each call handles one 8-byte block in place, without chaining.
      BF_ecb_encrypt(expected.data() + 8 * b, expected.data() + 8 * b, &ref, BF_ENCRYPT);
    }
    ReverseWords(expected.data(), expected.size());

    BlowfishContext ctx;
    ASSERT_EQ(BlowfishSetKey(&ctx, key.data(), keyLength), 1);
    Bytes data = plain;
    BlowfishEncryptBlocksLe(&ctx, data.data(), blocks);
    ASSERT_EQ(ToHex(data), ToHex(expected)) << "trial " << trial;
    BlowfishDecryptBlocksLe(&ctx, data.data(), blocks);
    ASSERT_EQ(data, plain) << "trial " << trial;
  }
}

TEST(Blowfish, RefusesKeyLengthsOutsideOneTo56) {
  // The buffer is as long as the largest length tried.
  const uint8_t key[64] = {7};
  for (size_t length : {size_t{0}, size_t{57}, size_t{64}}) {
    BlowfishContext ctx;
    EXPECT_EQ(BlowfishSetKey(&ctx, key, length), 0) << length;
  }
  // 56 is the last accepted length, next to the refused 57.
  BlowfishContext ctx;
  EXPECT_EQ(BlowfishSetKey(&ctx, key, 56), 1);
}

}  // namespace
