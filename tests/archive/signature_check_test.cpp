// The signature check as the listing runs it: real signed archives from the writer, verified
// by the reader with the built-in root key, and damaged in one place each.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <time.h>

#include <functional>

#include "archive/crypto_seams.h"
#include "tests/archive/crypto_fixtures.h"

using namespace cryptofix;
using testbytes::Bytes;
using testbytes::TempDir;

namespace {

// FILETIME of a UTC calendar time.
uint64_t UtcFileTime(int year, int month, int day, int hour, int minute, int second) {
  struct tm tm = {};
  tm.tm_year = year - 1900;
  tm.tm_mon = month - 1;
  tm.tm_mday = day;
  tm.tm_hour = hour;
  tm.tm_min = minute;
  tm.tm_sec = second;
  return ((uint64_t)timegm(&tm) + 11644473600ull) * 10000000ull;
}

// Runs the test body with TZ set, restoring the zone afterwards.
class TimeZone {
 public:
  explicit TimeZone(const char* tz) {
    const char* old = getenv("TZ");
    had_ = old != nullptr;
    if (had_) old_ = old;
    setenv("TZ", tz, 1);
    tzset();
  }
  ~TimeZone() {
    if (had_) setenv("TZ", old_.c_str(), 1);
    else unsetenv("TZ");
    tzset();
  }

 private:
  bool had_;
  std::string old_;
};

}  // namespace

TEST(SignatureCheck, EachDigestKindVerifiesWithSignerAndUtcTime) {
  SKIP_UNLESS_TEST_ROOT();
  TimeZone zone("UTC-1");  // one hour ahead of UTC
  TempDir dir;
  for (uint16_t kind : {kDigestSha512, kDigestSha256, kDigestMd5}) {
    SCOPED_TRACE(kind);
    MakeOptions o;
    o.digest = kind;
    o.prefix = Bytes(3000, 0x5A);  // a program in front: covered by the digest too
    std::string path = MakeArchive(dir, "signed.orx", o);
    Answers a;
    CheckResult r = CheckArchiveAt(path, &a);
    EXPECT_EQ(0u, r.error);
    EXPECT_EQ(1u, r.signature.valid);
    EXPECT_STREQ("Unit Signer", r.signature.signer);
    // Signed at 2003-01-01 00:00:00 local time, one hour ahead of UTC.
    EXPECT_EQ(UtcFileTime(2002, 12, 31, 23, 0, 0), r.signature.signedAt);
    // OnTotal announced the bytes to hash (everything in front of the block) with kind 6.
    EXPECT_EQ(kTotalSignature, a.totalKind);
    EXPECT_EQ(SignatureBlockAt(ReadAll(path)), a.total);
    EXPECT_GE(a.progressCalls, 1);
  }
}

// One change each to a signed archive (plain headers) and the code the check ends with.
TEST(SignatureCheck, DamagedBlocksAndArchives) {
  SKIP_UNLESS_TEST_ROOT();
  struct Case {
    const char* what;
    std::function<void(Bytes&, size_t)> damage;
    uint32_t code;
  };
  const Case cases[] = {
      {"a byte of entry data in front of the block", [](Bytes& f, size_t) { f[400] ^= 1; }, 9009},
      {"a byte of the prefix", [](Bytes& f, size_t) { f[10] ^= 1; }, 9009},
      // The header scan reads the block first and finds it damaged like any other header.
      {"the block's CRC", [](Bytes& f, size_t at) { f[at] ^= 1; }, 9964},
      {"DigestKind 3",
       [](Bytes& f, size_t at) { f[at + 3] = 3; ResealBlock(f, at); }, 9008},
      {"the format byte",
       [](Bytes& f, size_t at) { f[at + 7] = 12; ResealBlock(f, at); }, 9008},
      {"a certificate of another root",
       [](Bytes& f, size_t at) {
         Bytes c = MakeCertificate(OtherRoot(), Signer().publicKey, "Unit Signer");
         memcpy(f.data() + at + kSignatureCertificateOffset, c.data(), c.size());
         ResealBlock(f, at);
       },
       9034},
      {"a signature made with another key",
       [](Bytes& f, size_t at) {
         Bytes plain(68, 0);
         Bytes field = RsaPrivateEncrypt(OtherRoot(), plain.data(), plain.size());
         memcpy(f.data() + at + kSignatureFieldOffset, field.data(), field.size());
         ResealBlock(f, at);
       },
       9034},
      // The signed flag stays in the main header: without its block the check fails.
      {"the block and the end block cut off", [](Bytes& f, size_t at) { f.resize(at); }, 9008},
      {"the block removed, the end block kept",
       [](Bytes& f, size_t at) {
         f.erase(f.begin() + (long)at, f.begin() + (long)(at + kSignatureBlockSize));
       },
       9008},
      {"a 67-byte signed digest", [](Bytes& f, size_t at) { ResignField(f, at, Bytes(67, 1)); }, 9008},
      {"a 69-byte signed digest", [](Bytes& f, size_t at) { ResignField(f, at, Bytes(69, 1)); }, 9008},
      {"a signed digest of other bytes", [](Bytes& f, size_t at) { ResignField(f, at, Bytes(68, 1)); }, 9009},
      {"a certificate of 258 bytes (no name, no NUL)",
       [](Bytes& f, size_t at) {
         RecertifyField(f, at, Bytes(Signer().publicKey.begin(), Signer().publicKey.end()));
       },
       9008},
      {"a signer key of 1025 bits",
       [](Bytes& f, size_t at) {
         Bytes plain(Signer().publicKey.begin(), Signer().publicKey.end());
         plain[0] = 0x01;  // 1025
         plain.push_back('X');
         plain.push_back(0);
         RecertifyField(f, at, plain);
       },
       9034},
  };
  TempDir dir;
  MakeOptions o;
  o.prefix = Bytes(200, 0x11);
  Bytes good = ReadAll(MakeArchive(dir, "good.orx", o));
  size_t at = SignatureBlockAt(good);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes f = good;
    c.damage(f, at);
    WriteAll(dir.path() + "/bad.orx", f);
    Answers a;
    CheckResult r = CheckArchiveAt(dir.path() + "/bad.orx", &a);
    EXPECT_EQ(c.code, r.error);
    EXPECT_EQ(0u, r.signature.valid);
  }
}

TEST(SignatureCheck, BytesBehindTheBlockChangeNothing) {
  SKIP_UNLESS_TEST_ROOT();
  TempDir dir;
  Bytes f = ReadAll(MakeArchive(dir, "a.orx", MakeOptions()));
  size_t at = SignatureBlockAt(f);
  f[at + kSignatureBlockSize + 3] ^= 0xFF;  // the end block
  f.insert(f.end(), 5000, 0xEE);
  WriteAll(dir.path() + "/a.orx", f);
  Answers a;
  CheckResult r = CheckArchiveAt(dir.path() + "/a.orx", &a);
  EXPECT_EQ(0u, r.error);
  EXPECT_EQ(1u, r.signature.valid);
}

TEST(SignatureCheck, CancelDuringHashingIs2926AndTheEntryRecordIsKept) {
  SKIP_UNLESS_TEST_ROOT();
  TempDir dir;
  MakeOptions o;
  o.files = {{"big.bin", std::string(300000, 'b')}};  // several 64 KiB reads
  std::string path = MakeArchive(dir, "a.orx", o);
  ArchiveReader reader;
  Answers a;
  a.cancelAtProgress = 1;
  UiCallbacks cb = CallbacksFor(&a);
  reader.SetCallbacks(&cb);
  reader.OpenArchive(TempDir::Inner(path).c_str());
  ASSERT_EQ(0u, reader.GetError());
  reader.state.entry.bytesDone = 1234;
  reader.state.entry.unpackedSize = 5678;
  reader.state.entry.dataCrc = 0xABCD;
  ItemList* none = reader.CreateList(kListMasks);
  ItemList* entries = reader.CreateList(kListEntries);
  reader.AddMask(none, "/");
  ArchiveInfo info;
  reader.GetArchiveInfo(none, nullptr, nullptr, entries, &info);
  EXPECT_EQ(kErrorCancelled, reader.GetError());
  EXPECT_EQ(2, a.progressCalls);  // stopped at the second read
  EXPECT_EQ(0u, info.signature.valid);
  EXPECT_EQ(1234u, reader.state.entry.bytesDone);
  EXPECT_EQ(5678u, reader.state.entry.unpackedSize);
  EXPECT_EQ(0xABCDu, reader.state.entry.dataCrc);
  reader.DestroyList(none);
  reader.DestroyList(entries);
  reader.CloseArchive();
}

TEST(SignatureCheck, AlteredArchiveIsForgivenOnlyWhenTheOptionsSaySo) {
  SKIP_UNLESS_TEST_ROOT();
  TempDir dir;
  Bytes f = ReadAll(MakeArchive(dir, "a.orx", MakeOptions()));
  f[100] ^= 1;  // inside the first entry's data
  WriteAll(dir.path() + "/a.orx", f);
  for (int ignore : {0, 1}) {
    ArchiveReader reader;
    Answers a;
    UiCallbacks cb = CallbacksFor(&a);
    reader.SetCallbacks(&cb);
    reader.OpenArchive(TempDir::Inner(dir.path() + "/a.orx").c_str());
    ExtractOptions options;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.IgnoreSignatureFailure = (uint32_t)ignore;
    reader.SetOptions(kOptionsExtract, &options);
    ItemList* all = reader.CreateList(kListMasks);
    ItemList* entries = reader.CreateList(kListEntries);
    reader.AddMask(all, "*.*");
    ArchiveInfo info;
    reader.GetArchiveInfo(all, nullptr, nullptr, entries, &info);
    EXPECT_EQ(ignore ? 0u : kErrorSignatureAltered, reader.GetError());
    EXPECT_EQ(0u, info.signature.valid);
    EXPECT_EQ(2u, info.fileCount);
    reader.DestroyList(all);
    reader.DestroyList(entries);
    reader.CloseArchive();
  }
}

TEST(SignatureCheck, EncryptedHeadersVerifyWithThePasswordOfTheScan) {
  SKIP_UNLESS_TEST_ROOT();
  TempDir dir;
  MakeOptions o;
  o.headerPassword = "directory";
  o.digest = kDigestMd5;
  std::string path = MakeArchive(dir, "a.orx", o);
  Answers a;
  a.headerPasswords = {"directory"};
  CheckResult r = CheckArchiveAt(path, &a);
  EXPECT_EQ(0u, r.error);
  EXPECT_EQ(1u, r.signature.valid);
  EXPECT_EQ(1u, a.headerAsked);  // the block itself asks nothing
}

// The stored length of an encrypted signature block: up to 4096 is read, a longer one is 9008.
// (A length below 520 cannot hold the block; the header scan already takes it for a wrong
// password, and ReadSignatureBlock refuses it with 9008: see the next test.)
TEST(SignatureCheck, StoredLengthOfEncryptedBlock) {
  SKIP_UNLESS_TEST_ROOT();
  TempDir dir;
  MakeOptions o;
  o.headerPassword = "pw";
  Bytes f = ReadAll(MakeArchive(dir, "a.orx", o));
  // Behind the signature block (2 + 520) comes the end block (2 + 8).
  size_t at = f.size() - 10 - 522;
  ASSERT_EQ(520u, (uint32_t)(f[at] | f[at + 1] << 8));
  Bytes block = DecipherHeader(f.data() + at + 2, 520, "pw");
  ASSERT_EQ('A', block[2]);
  struct Case {
    size_t storedLength;
    uint32_t code;
  } cases[] = {{4104, 9008}, {4096, 0}, {528, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.storedLength);
    Bytes plain = block;
    plain.resize(c.storedLength, 0);
    Bytes stored = EncipherHeader(plain, "pw");
    Bytes g(f.begin(), f.begin() + (long)at);
    g.insert(g.end(), stored.begin(), stored.end());
    WriteAll(dir.path() + "/b.orx", g);
    Answers a;
    a.headerPasswords = {"pw"};
    CheckResult r = CheckArchiveAt(dir.path() + "/b.orx", &a);
    EXPECT_EQ(c.code, r.error);
    EXPECT_EQ(c.code ? 0u : 1u, r.signature.valid);
  }
}

// ReadSignatureBlock on its own: what is read at the position, and the codes of short reads.
TEST(SignatureCheck, ReadSignatureBlockShortReads) {
  TempDir dir;
  uint8_t scratch[4096];
  uint8_t block[kSignatureBlockSize];
  Bytes good(kSignatureBlockSize, 0);
  good[2] = 'A';
  good[5] = 0x08;
  good[6] = 0x02;
  good[7] = 11;
  ResealBlock(good, 0);
  Bytes bad = good;
  bad[0] ^= 0x40;
  Bytes kind7 = good;
  kind7[3] = 7;
  ResealBlock(kind7, 0);
  struct Case {
    const char* what;
    Bytes file;
    uint32_t headersEncrypted;
    uint32_t code;
  } cases[] = {
      {"a whole plain block", good, 0, 0},
      {"519 bytes", Bytes(good.begin(), good.end() - 1), 0, 9009},
      {"one length byte", Bytes{0x08}, 1, 9009},
      {"a length of 520 and fewer bytes", Bytes{0x08, 0x02, 1, 2, 3}, 1, 9009},
      {"a length of 519", Bytes{0x07, 0x02}, 1, 9008},
      {"a wrong CRC", bad, 0, 9009},
      {"DigestKind 7", kind7, 0, 9008},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ArchiveState state;
    ClearArchiveState(&state);
    state.headersEncrypted = c.headersEncrypted;
    std::string path = dir.Write("block", c.file);
    FileHandle h = FileOpen(path.c_str(), "rb");
    ASSERT_NE(kInvalidFile, h);
    int ok = ReadSignatureBlock(&state, h, scratch, block);
    FileClose(h);
    EXPECT_EQ(c.code == 0, ok == 1);
    EXPECT_EQ(c.code, state.errorCode);
  }
}
