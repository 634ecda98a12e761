// Password keys and the two data layers: entry data (AES-128 ECB, key = MD5 of the entry
// password) and block headers (Blowfish ECB with little-endian halves, key = MD5 of the header
// password). Expected values come from OpenSSL in the test itself: MD5, AES-128-ECB and
// BF_ecb_encrypt with each half's bytes reversed.
#include <gtest/gtest.h>
#include <openssl/blowfish.h>
#include <openssl/evp.h>
#include <openssl/md5.h>

#include <string>

#include "crypto/entry_cipher.h"
#include "crypto/header_cipher.h"
#include "crypto/password_digest.h"
#include "tests/crypto/test_support.h"

namespace {

Bytes OpensslMd5(const uint8_t* data, size_t length) {
  Bytes out(16);
  unsigned n = 0;
  EVP_Digest(data, length, out.data(), &n, EVP_md5(), nullptr);
  return out;
}

Bytes OpensslAesEcb(bool encrypt, const Bytes& key, const Bytes& in) {
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  EVP_CipherInit_ex(ctx, EVP_aes_128_ecb(), nullptr, key.data(), nullptr, encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  Bytes out(in.size() + 16);
  int n = 0, tail = 0;
  EVP_CipherUpdate(ctx, out.data(), &n, in.data(), static_cast<int>(in.size()));
  EVP_CipherFinal_ex(ctx, out.data() + n, &tail);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(n + tail);
  return out;
}

Bytes OpensslBlowfishLe(bool encrypt, const Bytes& key, Bytes data) {
  BF_KEY bf;
  BF_set_key(&bf, static_cast<int>(key.size()), key.data());
  ReverseWords(data.data(), data.size());
  for (size_t i = 0; i + 8 <= data.size(); i += 8) {
    BF_ecb_encrypt(data.data() + i, data.data() + i, &bf, encrypt ? BF_ENCRYPT : BF_DECRYPT);
  }
  ReverseWords(data.data(), data.size());
  return data;
}

const uint8_t* U8(const std::string& s) { return reinterpret_cast<const uint8_t*>(s.data()); }

// A few fixed passwords: empty, ASCII, ANSI bytes above 127, one with spaces and mixed case
// (no folding, no trimming), and the longest a 272-byte buffer holds.
const std::string kPasswords[] = {"", "secret", "P\xE4\xDF w\xF6rt", "  Mixed Case  ",
                                  std::string(271, 'x')};

TEST(PasswordKeys, DigestIsMd5OfThePasswordBytes) {
  for (const std::string& pw : kPasswords) {
    uint8_t digest[kPasswordDigestSize];
    PasswordDigest(U8(pw), pw.size(), digest);
    EXPECT_EQ(ToHex(digest, 16), ToHex(OpensslMd5(U8(pw), pw.size()))) << pw.size();
  }
}

TEST(PasswordKeys, DigestCutsAt276Bytes) {
  std::mt19937_64 rng(276);
  const Bytes pw = RandomBytes(rng, 400);
  uint8_t atCut[16], longer[16], shorter[16];
  PasswordDigest(pw.data(), 276, atCut);
  PasswordDigest(pw.data(), 400, longer);
  PasswordDigest(pw.data(), 275, shorter);
  EXPECT_EQ(ToHex(longer, 16), ToHex(atCut, 16));
  EXPECT_EQ(ToHex(atCut, 16), ToHex(OpensslMd5(pw.data(), 276)));
  EXPECT_NE(ToHex(shorter, 16), ToHex(atCut, 16));
}

TEST(PasswordKeys, EntryDataDecryptsLikeAes128EcbWithTheDigestKey) {
  std::mt19937_64 rng(1);
  for (const std::string& pw : kPasswords) {
    SCOPED_TRACE(pw.size());
    const Bytes key = OpensslMd5(U8(pw), pw.size());
    const Bytes plain = RandomBytes(rng, 16 * 21);
    const Bytes cipher = OpensslAesEcb(true, key, plain);

    RijndaelContext ctx;
    ASSERT_EQ(DeriveEntryKey(U8(pw), pw.size(), &ctx), 1);
    EXPECT_EQ(ctx.rounds, 10u);
    EXPECT_EQ(ctx.blockLengthAndDirection, 16u | kRijndaelDecryptMark);
    Bytes data = cipher;
    DecryptEntryData(data.data(), data.size(), &ctx);
    EXPECT_EQ(data, plain);

    // The writer's side gives what OpenSSL gives.
    RijndaelContext enc;
    ASSERT_EQ(DeriveEntryEncryptionKey(U8(pw), pw.size(), &enc), 1);
    data = plain;
    EncryptEntryData(data.data(), data.size(), &enc);
    EXPECT_EQ(data, cipher);
  }
}

TEST(PasswordKeys, EntryDataUnitsAreIndependentAndTheLastIsWhole) {
  std::mt19937_64 rng(2);
  const std::string pw = "units";
  RijndaelContext ctx;
  ASSERT_EQ(DeriveEntryKey(U8(pw), pw.size(), &ctx), 1);
  const Bytes key = OpensslMd5(U8(pw), pw.size());
  const Bytes plain = RandomBytes(rng, 64);
  const Bytes cipher = OpensslAesEcb(true, key, plain);

  // Two runs of 32 bytes give what one run of 64 gives (no chaining between calls).
  Bytes split = cipher;
  DecryptEntryData(split.data(), 32, &ctx);
  DecryptEntryData(split.data() + 32, 32, &ctx);
  EXPECT_EQ(split, plain);

  // Length 17 decrypts two whole units; bytes after them stay as they were.
  Bytes partial = cipher;
  DecryptEntryData(partial.data(), 17, &ctx);
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 32, partial.begin()));
  EXPECT_TRUE(std::equal(cipher.begin() + 32, cipher.end(), partial.begin() + 32));

  // Length 0 does nothing.
  Bytes untouched = cipher;
  DecryptEntryData(untouched.data(), 0, &ctx);
  EXPECT_EQ(untouched, cipher);
}

TEST(PasswordKeys, UnkeyedOrWrongDirectionContextLeavesDataUnchanged) {
  std::mt19937_64 rng(3);
  const Bytes data = RandomBytes(rng, 48);
  RijndaelContext never = {};
  Bytes copy = data;
  DecryptEntryData(copy.data(), copy.size(), &never);
  EXPECT_EQ(copy, data);
  EncryptEntryData(copy.data(), copy.size(), &never);
  EXPECT_EQ(copy, data);

  RijndaelContext enc, dec;
  ASSERT_EQ(DeriveEntryEncryptionKey(U8(std::string("a")), 1, &enc), 1);
  ASSERT_EQ(DeriveEntryKey(U8(std::string("a")), 1, &dec), 1);
  DecryptEntryData(copy.data(), copy.size(), &enc);
  EXPECT_EQ(copy, data);
  EncryptEntryData(copy.data(), copy.size(), &dec);
  EXPECT_EQ(copy, data);
}

TEST(PasswordKeys, HeaderDataDecryptsLikeBlowfishWithReversedHalves) {
  std::mt19937_64 rng(4);
  for (const std::string& pw : kPasswords) {
    SCOPED_TRACE(pw.size());
    const Bytes key = OpensslMd5(U8(pw), pw.size());
    const Bytes plain = RandomBytes(rng, 8 * 13);
    const Bytes cipher = OpensslBlowfishLe(true, key, plain);

    BlowfishContext ctx;
    DeriveHeaderKey(U8(pw), pw.size(), &ctx);
    Bytes data = cipher;
    DecryptHeaderData(data.data(), data.size(), &ctx);
    EXPECT_EQ(data, plain);
    EncryptHeaderData(data.data(), data.size(), &ctx);
    EXPECT_EQ(data, cipher);
  }
}

TEST(PasswordKeys, HeaderKeyCutsAt272Bytes) {
  std::mt19937_64 rng(5);
  const Bytes pw = RandomBytes(rng, 300);
  const Bytes plain = RandomBytes(rng, 16);
  const Bytes expected = OpensslBlowfishLe(false, OpensslMd5(pw.data(), 272), plain);
  for (size_t length : {size_t{272}, size_t{273}, size_t{300}}) {
    BlowfishContext ctx;
    DeriveHeaderKey(pw.data(), length, &ctx);
    Bytes data = plain;
    DecryptHeaderData(data.data(), data.size(), &ctx);
    EXPECT_EQ(data, expected) << length;
  }
  // One byte fewer is a different key.
  BlowfishContext ctx;
  DeriveHeaderKey(pw.data(), 271, &ctx);
  Bytes data = plain;
  DecryptHeaderData(data.data(), data.size(), &ctx);
  EXPECT_NE(data, expected);
}

TEST(PasswordKeys, HeaderDataDecryptsWholeBlocks) {
  std::mt19937_64 rng(6);
  const Bytes key = OpensslMd5(U8(std::string("hdr")), 3);
  const Bytes plain = RandomBytes(rng, 24);
  const Bytes cipher = OpensslBlowfishLe(true, key, plain);
  BlowfishContext ctx;
  DeriveHeaderKey(U8(std::string("hdr")), 3, &ctx);
  // A stored length of 9 covers two whole blocks; the third stays enciphered.
  Bytes data = cipher;
  DecryptHeaderData(data.data(), 9, &ctx);
  EXPECT_TRUE(std::equal(plain.begin(), plain.begin() + 16, data.begin()));
  EXPECT_TRUE(std::equal(cipher.begin() + 16, cipher.end(), data.begin() + 16));
}

}  // namespace
