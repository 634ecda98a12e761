// AES: the FIPS-197 / SP 800-38A known answers, then OpenSSL as an oracle on random keys and
// data, each on the portable tables and on the AES-NI path (where the processor has it).
#include "crypto/aes.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include "crypto/cpu_features.h"
#include "tests/crypto/test_support.h"

namespace {

class AesPath : public ::testing::TestWithParam<bool> {
 protected:
  // True leaves acceleration on and false turns it off. The setting outlives the test object, so
  // TearDown turns acceleration back on for the tests that follow.
  void SetUp() override { CpuDisableAcceleration(GetParam() ? 0 : 1); }
  void TearDown() override { CpuDisableAcceleration(0); }
};

INSTANTIATE_TEST_SUITE_P(Paths, AesPath, ::testing::Values(true, false),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? "Accelerated" : "Portable";
                         });

// One-shot ECB over whole blocks, giving the expected bytes for either direction. Any key size
// other than 16 or 24 selects AES-256, so callers must pass valid lengths.
Bytes OpensslEcb(bool encrypt, const Bytes& key, const Bytes& in) {
  const EVP_CIPHER* cipher = key.size() == 16   ? EVP_aes_128_ecb()
                             : key.size() == 24 ? EVP_aes_192_ecb()
                                                : EVP_aes_256_ecb();
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EXPECT_EQ(EVP_CipherInit_ex(ctx, cipher, nullptr, key.data(), nullptr, encrypt ? 1 : 0), 1);
  // Without this OpenSSL would add a padding block when encrypting and try to strip one when
  // decrypting, and the sizes would no longer match.
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  // The spare block leaves room for what OpenSSL may write beyond the input length, and keeps the
  // buffer non-empty when there are no blocks.
  Bytes out(in.size() + 16);
  int n = 0, tail = 0;
  EXPECT_EQ(EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size())), 1);
  EXPECT_EQ(EVP_CipherFinal_ex(ctx, out.data() + n, &tail), 1);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(n + tail);
  return out;
}

TEST_P(AesPath, KnownAnswers) {
  for (const auto& c : LoadVectors("aes.txt")) {
    const Bytes key = FromHex(c.at("key"));
    const Bytes plain = FromHex(c.at("plaintext"));
    const Bytes cipher = FromHex(c.at("ciphertext"));
    SCOPED_TRACE(c.at("key"));
    RijndaelContext enc, dec;
    ASSERT_EQ(RijndaelSetKey(&enc, key.data(), key.size(), 16, 0), 1);
    ASSERT_EQ(RijndaelSetKey(&dec, key.data(), key.size(), 16, 1), 1);
    // Key lengths of 16, 24 and 32 bytes give 10, 12 and 14 rounds.
    EXPECT_EQ(enc.rounds, key.size() / 4 + 6);
    EXPECT_EQ(enc.blockLengthAndDirection, 16u);
    EXPECT_EQ(dec.blockLengthAndDirection, 16u | kRijndaelDecryptMark);
    Bytes out(plain.size());
    AesEncryptBlocks(&enc, plain.data(), out.data(), plain.size() / 16);
    EXPECT_EQ(ToHex(out), ToHex(cipher));
    AesDecryptBlocks(&dec, cipher.data(), out.data(), cipher.size() / 16);
    EXPECT_EQ(ToHex(out), ToHex(plain));
  }
}

// Random keys of every length, random block counts around the 8-block stride of the fast path,
// in place and out of place, against OpenSSL in both directions.
TEST_P(AesPath, MatchesOpensslOnRandomInput) {
  std::mt19937_64 rng(0xAE5);
  for (int trial = 0; trial < 120; ++trial) {
    const size_t keyLength = 16 + 8 * (trial % 3);
    // From 0 to 36 blocks, so the empty call, whole strides and leftovers all occur: 36 is four
    // strides of 8 and 4 more.
    const size_t blocks = rng() % 37;
    const Bytes key = RandomBytes(rng, keyLength);
    const Bytes plain = RandomBytes(rng, 16 * blocks);
    RijndaelContext enc, dec;
    ASSERT_EQ(RijndaelSetKey(&enc, key.data(), keyLength, 16, 0), 1);
    ASSERT_EQ(RijndaelSetKey(&dec, key.data(), keyLength, 16, 1), 1);

    Bytes cipher(plain.size());
    AesEncryptBlocks(&enc, plain.data(), cipher.data(), blocks);
    ASSERT_EQ(cipher, OpensslEcb(true, key, plain)) << "trial " << trial;

    // Fresh random data rather than the ciphertext above, so decryption is compared with OpenSSL
    // by itself and not merely as the inverse of encryption.
    const Bytes other = RandomBytes(rng, 16 * blocks);
    Bytes inPlace = other;
    AesDecryptBlocks(&dec, inPlace.data(), inPlace.data(), blocks);
    ASSERT_EQ(inPlace, OpensslEcb(false, key, other)) << "trial " << trial;
  }
}

TEST(Aes, RefusesOtherKeyAndBlockLengths) {
  const uint8_t key[32] = {1, 2, 3};
  struct Case {
    uint32_t keyLength, blockLength;
  };
  // Includes 20, a multiple of four that is no AES key length, and the block lengths 24 and 32,
  // which Rijndael has but AES does not. Length 33 exceeds the key array, so it has to be refused
  // before the key is read.
  for (Case c : {Case{0, 16}, Case{15, 16}, Case{17, 16}, Case{20, 16}, Case{33, 16},
                 Case{16, 8}, Case{16, 24}, Case{16, 32}, Case{16, 17}}) {
    RijndaelContext ctx;
    // The non-zero fill makes the comparison below fail if a refusal leaves the context untouched.
    memset(&ctx, 0x5A, sizeof(ctx));
    EXPECT_EQ(RijndaelSetKey(&ctx, key, c.keyLength, c.blockLength, 1), 0)
        << c.keyLength << "/" << c.blockLength;
    // A refused key leaves a zero context behind, never a half-expanded one.
    const RijndaelContext zero = {};
    EXPECT_EQ(memcmp(&ctx, &zero, sizeof(ctx)), 0);
  }
}

}  // namespace
