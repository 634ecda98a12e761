// Certificates, keys and the signing of finished archive files, checked against the format with
// the public-key code of the stub (and, where that is the point, with the reader itself).
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "archive/block_format.h"
#include "crypto/rsa.h"
#include "crypto/sha256.h"
#include "crypto/signature.h"
#include "tests/archive/crypto_fixtures.h"
#include "writer/key_files.h"
#include "writer/sign_archive.h"

using namespace cryptofix;
using testbytes::Bytes;
using testbytes::TempDir;

namespace {

RsaPublicKey PublicOf(const std::array<uint8_t, kPublicKeyFileSize>& bytes) {
  RsaPublicKey k;
  RsaPublicKeyFromBytes(&k, bytes.data());
  return k;
}

// Slides over the file byte by byte and counts the places that look like a signature block of the
// given type: the type in byte 2, then 0x08, 0x02 and 11 in bytes 5 to 7. Read little-endian, 0x08
// 0x02 is 0x0208 = 520, the block size BlockLayoutAndSignedDigest expects. A file shorter than one
// block gives 0.
int Occurrences(const Bytes& file, uint8_t type) {
  int n = 0;
  for (size_t at = 0; at + kSignatureBlockSize <= file.size(); at++)
    if (file[at + 2] == type && file[at + 5] == 0x08 && file[at + 6] == 0x02 && file[at + 7] == 11) n++;
  return n;
}

}  // namespace

TEST(SignArchive, KeyFilesRoundTripAndThePrivateOneIsSecret) {
  TempDir dir;
  const RsaKeyPair& key = Signer();
  // The first two bytes are the key length, little-endian: 0x00 0x04 reads as 0x0400.
  EXPECT_EQ(0x00, key.publicKey[0]);
  EXPECT_EQ(0x04, key.publicKey[1]);  // 1024 bits
  EXPECT_GE(key.publicKey[2], 0x80);  // the modulus has its top bit set
  WritePrivateKeyFile(dir.path() + "/k.key", key);
  WritePublicKeyFile(dir.path() + "/k.pub", key.publicKey);
  struct stat st;
  ASSERT_EQ(0, stat((dir.path() + "/k.key").c_str(), &st));
  // The mask drops the file type bits, leaving read and write for the owner and nothing for group
  // or others.
  EXPECT_EQ(0600u, st.st_mode & 0777);
  EXPECT_EQ(394, st.st_size);
  RsaKeyPair back = ReadPrivateKeyFile(dir.path() + "/k.key");
  EXPECT_EQ(key.publicKey, back.publicKey);
  EXPECT_EQ(key.privateExponent, back.privateExponent);
  EXPECT_EQ(key.publicKey, ReadPublicKeyFile(dir.path() + "/k.pub"));
  // The committed test root's two halves belong together.
  EXPECT_EQ(ReadPublicKeyFile(ORX_SOURCE_DIR "/tests/keys/test-root.pub"), TestRoot().publicKey);
  EXPECT_THROW(ReadPrivateKeyFile(dir.path() + "/k.pub"), std::runtime_error);
}

TEST(SignArchive, PrivateOperationOpensWithThePublicKey) {
  RsaPublicKey pub = PublicOf(Signer().publicKey);
  // A 128-byte RSA block carries at most 117 bytes, since PKCS #1 v1.5 padding takes 11; hence 118
  // must throw below. Length 0 checks that an empty message survives too.
  for (size_t n : {0, 1, 68, 117}) {
    SCOPED_TRACE(n);
    Bytes data(n);
    for (size_t i = 0; i < n; i++) data[i] = (uint8_t)(i * 13 + 1);
    Bytes block = RsaPrivateEncrypt(Signer(), data.data(), n);
    ASSERT_EQ(128u, block.size());
    uint8_t out[128];
    size_t outLength = 0;
    ASSERT_EQ(0, RsaPublicDecrypt(out, &outLength, block.data(), block.size(), &pub));
    EXPECT_EQ(data, Bytes(out, out + outLength));
  }
  EXPECT_THROW(RsaPrivateEncrypt(Signer(), Bytes(118).data(), 118), std::runtime_error);
}

TEST(SignArchive, CertificateHoldsKeyAndNameUnderTheRoot) {
  // 92 is the longest name that fits: 258 key bytes + 92 + a terminating zero = 351 = 3 * 117,
  // exactly three RSA chunks. Even a one-letter name gives 260 bytes, more than two chunks hold,
  // so the certificate is 3 * 128 = 384 bytes for each of these lengths. A name of 93 would need a
  // fourth chunk and is refused.
  for (size_t nameLength : {1, 40, 92}) {
    SCOPED_TRACE(nameLength);
    std::string name(nameLength, 'N');
    Bytes cert = MakeCertificate(TestRoot(), Signer().publicKey, name);
    ASSERT_EQ(384u, cert.size());
    RsaPublicKey root = PublicOf(TestRoot().publicKey);
    uint8_t plain[384];
    size_t plainLength = 0;
    int error = 0;
    ASSERT_EQ(1, RsaDecryptChunks(cert.data(), cert.size(), plain, &plainLength, sizeof plain,
                                  &root, &error));
    ASSERT_EQ(258 + nameLength + 1, plainLength);
    EXPECT_TRUE(std::equal(Signer().publicKey.begin(), Signer().publicKey.end(), plain));
    // Building the string from a bare pointer relies on the zero byte stored after the name.
    EXPECT_EQ(name, std::string((const char*)plain + 258));
    // Another root's key does not open it.
    RsaPublicKey other = PublicOf(OtherRoot().publicKey);
    EXPECT_EQ(0, RsaDecryptChunks(cert.data(), cert.size(), plain, &plainLength, sizeof plain,
                                  &other, &error));
    EXPECT_EQ(9034, error);
  }
  EXPECT_THROW(MakeCertificate(TestRoot(), Signer().publicKey, std::string(93, 'N')),
               std::runtime_error);
  EXPECT_THROW(MakeCertificate(TestRoot(), Signer().publicKey, ""), std::runtime_error);
}

TEST(SignArchive, BlockLayoutAndSignedDigest) {
  SignOptions s;
  s.signer = Signer();
  s.certificate = MakeCertificate(TestRoot(), Signer().publicKey, "Layout");
  s.digestKind = kDigestSha256;
  s.signedAtDos = 0x12345678;
  uint8_t digest[32];
  for (int i = 0; i < 32; i++) digest[i] = (uint8_t)(200 - i);
  Bytes block = BuildSignatureBlock(s, digest, sizeof digest);
  ASSERT_EQ(520u, block.size());
  int error = 0;
  EXPECT_EQ(1, CheckSignatureBlock(block.data(), &error));
  EXPECT_EQ(kDigestSha256, SignatureDigestKindOf(block.data()));
  // The block's first two bytes hold its own header check value, low byte first.
  EXPECT_EQ(HeaderCheckValue(block.data(), 520), (uint16_t)(block[0] | block[1] << 8));
  RsaPublicKey root = PublicOf(TestRoot().publicKey);
  SignerInfo info;
  ASSERT_EQ(1, CheckSignature(block.data(), digest, sizeof digest, &root, &info, &error)) << error;
  EXPECT_STREQ("Layout", info.signer);
  EXPECT_EQ(0x12345678u, info.signedAtDos);
  // One flipped bit in the last digest byte must be enough to fail the check, so the comparison
  // has to reach the end of the digest.
  digest[31] ^= 1;
  EXPECT_EQ(0, CheckSignature(block.data(), digest, sizeof digest, &root, &info, &error));
  EXPECT_EQ(9009, error);
}

// Signing a finished file: the digest covers the bytes in front of the archive, an earlier
// signature is replaced rather than stacked, and what cannot be signed is refused.
TEST(SignArchive, SigningFinishedFiles) {
  SKIP_UNLESS_TEST_ROOT();
  TempDir dir;
  MakeOptions o;
  o.prefix = Bytes(70000, 0xC3);
  std::string path = MakeArchive(dir, "prefixed.exe", o);
  Bytes once = ReadAll(path);
  EXPECT_EQ(1, Occurrences(once, 'A'));
  Answers a;
  EXPECT_EQ(0u, CheckArchiveAt(path, &a).error);

  // Signed again (say with another digest): still one block, the file the same size.
  SignOptions s;
  s.signer = Signer();
  s.certificate = MakeCertificate(TestRoot(), Signer().publicKey, "Again");
  s.digestKind = kDigestMd5;
  SignArchiveFile(path, s);
  Bytes twice = ReadAll(path);
  EXPECT_EQ(once.size(), twice.size());
  EXPECT_EQ(1, Occurrences(twice, 'A'));
  CheckResult r = CheckArchiveAt(path, &a);
  EXPECT_EQ(0u, r.error);
  EXPECT_STREQ("Again", r.signature.signer);

  // Encrypted headers need the header password; volumes cannot be signed.
  MakeOptions enc;
  enc.sign = false;
  enc.headerPassword = "h";
  std::string encrypted = MakeArchive(dir, "enc.orx", enc);
  Bytes before = ReadAll(encrypted);
  EXPECT_THROW(SignArchiveFile(encrypted, s), std::runtime_error);
  s.headerPassword = "wrong";
  EXPECT_THROW(SignArchiveFile(encrypted, s), std::runtime_error);
  {
    WriterOptions w;
    w.volumeSize = 5000;
    ArchiveWriter writer(dir.path() + "/v.orx", w);
    FileEntryInput f;
    f.name = "x";
    f.data.assign(9000, 1);
    writer.AddFile(f);
    writer.Finish();
  }
  s.headerPassword.reset();
  EXPECT_THROW(SignArchiveFile(dir.path() + "/v.orx", s), std::runtime_error);
  EXPECT_EQ(before, ReadAll(encrypted));  // a refusal leaves the file as it was
}
