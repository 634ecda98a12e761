// The archive-independent part of the signature check, on blocks signed here with OpenSSL: a
// root key certifies a signer key and name, the signer key signs a digest and a time.
#include "crypto/signature.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>

#include <memory>
#include <string>

#include "common/byte_order.h"
#include "crypto/header_cipher.h"
#include "common/result_codes.h"
#include "tests/crypto/rsa_oracle.h"
#include "tests/crypto/test_support.h"

namespace {

// root certifies, signer signs, and otherRoot is unrelated to both, which the refusal cases use as
// a wrong key.
struct Keys {
  OracleKey root{1024, 65537};
  OracleKey signer{1024, 65537};
  OracleKey otherRoot{1024, 65537};
};

const Keys& TheKeys() {
  static std::unique_ptr<Keys> keys;
  if (!keys) keys = std::make_unique<Keys>();
  return *keys;
}

// What goes into a block; the defaults make a valid one.
struct BlockRecipe {
  // digest may hold at most 64 bytes, the size of the area MakeBlock copies it into.
  uint16_t kind = kDigestSha256;
  Bytes digest;                  // the digest area's leading bytes
  // In the DOS format the upper half 0x2E21 is the date: 23 years after 1980, month 1, day 1. The
  // lower half is the time.
  uint32_t dosTime = 0x2E210000; // 1 January 2003, 00:00:00
  std::string name = "Orvex Test Signer";
  size_t signedLength = 68;      // plaintext length of the signature block
  const OracleKey* root = nullptr;
  Bytes signerStored;            // the certified key; empty: the signer's real key
  bool truncateCertificate = false;  // a certificate of 258 bytes: the key, no name
};

// The plaintext is the 258-byte stored key, then the name and its NUL. With the default name that
// is 258 + 17 + 1 = 276 bytes, split as 117, 117 and 42.
Bytes Certificate(const BlockRecipe& wanted) {
  const Keys& k = TheKeys();
  Bytes plain = wanted.signerStored.empty() ? k.signer.StoredForm() : wanted.signerStored;
  if (!wanted.truncateCertificate) {
    plain.insert(plain.end(), wanted.name.begin(), wanted.name.end());
    plain.push_back(0);
  }
  // Three RSA blocks of at most 117 plaintext bytes each.
  const OracleKey& root = wanted.root ? *wanted.root : k.root;
  Bytes field;
  // The part count is fixed because the certificate field is 3 x 128 = 384 bytes. Plaintext beyond
  // 351 bytes would not be signed at all, so a name can have at most 92 characters.
  for (size_t part = 0; part < 3; ++part) {
    const size_t from = std::min(plain.size(), part * 117);
    const size_t to = std::min(plain.size(), from + 117);
    const Bytes s = root.SignPkcs1(Bytes(plain.begin() + from, plain.begin() + to));
    field.insert(field.end(), s.begin(), s.end());
  }
  return field;
}

// Lays out the block: type at 2, digest kind at 3, size at 5, format at 7, the certificate at 8 to
// 391 and the signature at 392 to 519. Both 16-bit fields are little-endian.
Bytes MakeBlock(const BlockRecipe& wanted) {
  Bytes block(kSignatureBlockSize, 0);
  block[2] = 'A';
  StoreLe16(block.data() + 3, wanted.kind);
  StoreLe16(block.data() + 5, kSignatureBlockSize);
  block[7] = 11;
  const Bytes cert = Certificate(wanted);
  std::copy(cert.begin(), cert.end(), block.begin() + 8);
  // A digest shorter than 64 bytes is followed by zeros (48 of them for MD5), so the time sits at
  // offset 64 for every digest kind.
  Bytes signedDigest(64, 0);
  std::copy(wanted.digest.begin(), wanted.digest.end(), signedDigest.begin());
  signedDigest.resize(68);
  StoreLe32(signedDigest.data() + 64, wanted.dosTime);
  // With 67 this cuts off the last byte of the time, with 69 it adds one byte of 0x33; with 68 it
  // changes nothing.
  signedDigest.resize(wanted.signedLength, 0x33);
  // The real signer key signs even when signerStored certifies another one, which is how a
  // certificate and a signature that do not belong together are made.
  const Bytes sig = TheKeys().signer.SignPkcs1(signedDigest);
  std::copy(sig.begin(), sig.end(), block.begin() + 392);
  return block;
}

// Any kind other than the two SHA ones gives MD5.
Bytes DigestOf(uint16_t kind, const Bytes& data) {
  const EVP_MD* md = kind == kDigestSha512 ? EVP_sha512() : kind == kDigestSha256 ? EVP_sha256()
                                                                                  : EVP_md5();
  Bytes out(EVP_MAX_MD_SIZE);
  unsigned n = 0;
  EVP_Digest(data.data(), data.size(), out.data(), &n, md, nullptr);
  out.resize(n);
  return out;
}

const Bytes& ArchiveBytes() {
  // Filled once from a fixed seed, so each test signs and checks the same bytes.
  static const Bytes data = [] {
    std::mt19937_64 rng(0xA2C);
    return RandomBytes(rng, 100000);
  }();
  return data;
}

TEST(Signature, ValidBlockOfEveryDigestKind) {
  const RsaPublicKey root = TheKeys().root.PublicKey();
  for (uint16_t kind : {kDigestSha512, kDigestSha256, kDigestMd5}) {
    SCOPED_TRACE(kind);
    BlockRecipe wanted;
    wanted.kind = kind;
    wanted.digest = DigestOf(kind, ArchiveBytes());
    const Bytes block = MakeBlock(wanted);
    int error = 0;
    ASSERT_EQ(CheckSignatureBlock(block.data(), &error), 1);
    EXPECT_EQ(SignatureDigestKindOf(block.data()), kind);

    // Our digest of the same bytes, fed in reads of uneven size.
    SignatureDigest digest;
    ASSERT_EQ(SignatureDigestInit(&digest, kind), 1);
    // Two reads, of 65536 and 34464 bytes.
    for (size_t pos = 0; pos < ArchiveBytes().size(); pos += 65536) {
      SignatureDigestUpdate(&digest, ArchiveBytes().data() + pos,
                            std::min<size_t>(65536, ArchiveBytes().size() - pos));
    }
    uint8_t ours[64];
    const size_t length = SignatureDigestFinal(&digest, ours);
    ASSERT_EQ(ToHex(ours, length), ToHex(wanted.digest));

    SignerInfo info;
    ASSERT_EQ(CheckSignature(block.data(), ours, length, &root, &info, &error), 1) << error;
    EXPECT_STREQ(info.signer, "Orvex Test Signer");
    EXPECT_EQ(info.signedAtDos, 0x2E210000u);
  }
}

TEST(Signature, AlteredArchiveGives9009) {
  const RsaPublicKey root = TheKeys().root.PublicKey();
  BlockRecipe wanted;
  wanted.digest = DigestOf(kDigestSha256, ArchiveBytes());
  const Bytes block = MakeBlock(wanted);
  Bytes altered = ArchiveBytes();
  // One flipped bit. The block itself is intact and both RSA steps succeed, so the error has to
  // come from comparing the digests.
  altered[5000] ^= 1;
  const Bytes digest = DigestOf(kDigestSha256, altered);
  SignerInfo info;
  int error = 0;
  EXPECT_EQ(CheckSignature(block.data(), digest.data(), digest.size(), &root, &info, &error), 0);
  EXPECT_EQ(error, kErrorSignatureAltered);
}

// Failures and their codes; each case changes one thing of a valid block.
TEST(Signature, RefusedBlocks) {
  const Keys& k = TheKeys();
  const RsaPublicKey root = k.root.PublicKey();
  const Bytes digest = DigestOf(kDigestSha256, ArchiveBytes());
  Bytes bigKey = k.signer.StoredForm();
  // The bit count is little-endian: 00 04 is 1024, and 01 04 is 0x0401 = 1025.
  bigKey[0] = 0x01;  // 1025 bits
  struct Case {
    const char* what;
    BlockRecipe wanted;
    int error;
  };
  std::vector<Case> cases;
  // Starts from a valid recipe, applies one change and stores a copy; the blocks are built and
  // signed later, in the loop.
  auto add = [&](const char* what, auto change, int error) {
    BlockRecipe s;
    s.digest = digest;
    change(s);
    cases.push_back({what, s, error});
  };
  add("certificate from another root key", [&](BlockRecipe& s) { s.root = &k.otherRoot; },
      kErrorRsaRefused);
  // Here and in the next case the RSA padding is correct and the block opens; what is refused is a
  // plaintext that is not exactly 68 bytes.
  add("signed digest of 67 bytes", [](BlockRecipe& s) { s.signedLength = 67; },
      kErrorSignatureMalformed);
  add("signed digest of 69 bytes", [](BlockRecipe& s) { s.signedLength = 69; },
      kErrorSignatureMalformed);
  add("certificate without a name", [](BlockRecipe& s) { s.truncateCertificate = true; },
      kErrorSignatureMalformed);
  add("signer key above 1024 bits", [&](BlockRecipe& s) { s.signerStored = bigKey; },
      kErrorRsaRefused);
  // The root key vouches for this certificate, so it opens. The key inside it then fails on the
  // signature, which the real signer key made.
  add("certificate for another signer key",
      [&](BlockRecipe& s) { s.signerStored = k.otherRoot.StoredForm(); }, kErrorRsaRefused);
  for (const Case& c : cases) {
    const Bytes block = MakeBlock(c.wanted);
    SignerInfo info;
    int error = 0;
    EXPECT_EQ(CheckSignature(block.data(), digest.data(), digest.size(), &root, &info, &error), 0)
        << c.what;
    EXPECT_EQ(error, c.error) << c.what;
  }
}

TEST(Signature, LongestNameIsCutAtTheEndOfTheCertificate) {
  const RsaPublicKey root = TheKeys().root.PublicKey();
  BlockRecipe wanted;
  wanted.digest = DigestOf(kDigestSha256, ArchiveBytes());
  wanted.name = std::string(92, 'N');  // 258 + 92 + NUL = 351 bytes, three full blocks
  Bytes block = MakeBlock(wanted);
  SignerInfo info;
  int error = 0;
  ASSERT_EQ(CheckSignature(block.data(), wanted.digest.data(), wanted.digest.size(), &root, &info,
                           &error),
            1);
  // All 92 letters come back, so info.signer has to hold at least 93 bytes with the NUL.
  EXPECT_EQ(std::string(info.signer), wanted.name);
}

TEST(Signature, BlockFieldChecks) {
  BlockRecipe wanted;
  // The digest value does not matter, since CheckSignatureBlock is given no digest to compare.
  wanted.digest = Bytes(32, 0);
  const Bytes good = MakeBlock(wanted);
  struct Case {
    const char* what;
    size_t offset;
    uint8_t value;
  };
  // Each case overwrites one byte. 0x09 at offset 5 turns the size 0x0208 (520) into 521. The 1 at
  // offset 4 is the high byte of the kind, whose low byte stays valid, so a check of the low byte
  // alone would let it through.
  const Case cases[] = {
      {"type", 2, 'B'},          {"format", 7, 10},         {"HeaderSize", 5, 0x09},
      {"DigestKind 3", 3, 3},    {"DigestKind 0x102", 4, 1},
  };
  int error = 0;
  EXPECT_EQ(CheckSignatureBlock(good.data(), &error), 1);
  for (const Case& c : cases) {
    Bytes block = good;
    block[c.offset] = c.value;
    error = 0;
    EXPECT_EQ(CheckSignatureBlock(block.data(), &error), 0) << c.what;
    EXPECT_EQ(error, kErrorSignatureMalformed) << c.what;
  }
  SignatureDigest digest;
  EXPECT_EQ(SignatureDigestInit(&digest, 3), 0);
}

TEST(Signature, StoredLengthOfAnEncryptedBlock) {
  struct Case {
    size_t length;
    int ok;
  };
  // A block is 520 bytes, already a multiple of 8, so that is the least accepted length; 4096 is
  // the greatest.
  for (Case c : {Case{0, 0}, Case{519, 0}, Case{520, 1}, Case{528, 1}, Case{4096, 1},
                 Case{4097, 0}, Case{65535, 0}}) {
    int error = 0;
    EXPECT_EQ(CheckSignatureStoredLength(c.length, &error), c.ok) << c.length;
    EXPECT_EQ(error, c.ok ? 0 : kErrorSignatureMalformed) << c.length;
  }
}

TEST(Signature, EncryptedBlockDecryptsWithTheHeaderPassword) {
  BlockRecipe wanted;
  wanted.digest = Bytes(32, 9);
  const Bytes block = MakeBlock(wanted);
  const std::string password = "directory password";
  const uint8_t* pw = reinterpret_cast<const uint8_t*>(password.data());
  Bytes stored = block;
  stored.resize(528, 0);  // whole 8-byte blocks
  BlowfishContext ctx;
  DeriveHeaderKey(pw, password.size(), &ctx);
  EncryptHeaderData(stored.data(), stored.size(), &ctx);
  // Makes sure the encryption changed the bytes; otherwise a decryption that did nothing would
  // pass too.
  ASSERT_NE(Bytes(stored.begin(), stored.begin() + 520), block);
  // Takes the password and not ctx, so the key derivation inside has to agree with
  // DeriveHeaderKey.
  DecryptSignatureBlock(stored.data(), stored.size(), pw, password.size());
  EXPECT_EQ(Bytes(stored.begin(), stored.begin() + 520), block);
}

}  // namespace
