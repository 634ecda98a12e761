// Encrypted and signed archives for the reader's tests, made with the archive writer and the
// signing code of the tool, and the means to damage them in exactly one place.
#pragma once

#include <gtest/gtest.h>

#include <string.h>

#include <fstream>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/crc32.h"
#include "archive/root_key.h"
#include "crypto/signature.h"
#include "tests/archive/archive_bytes.h"
#include "writer/archive_writer.h"
#include "writer/crypt_blocks.h"
#include "writer/key_files.h"
#include "writer/sign_archive.h"

namespace cryptofix {

using testbytes::Bytes;

inline const RsaKeyPair& TestRoot() {
  static RsaKeyPair key = ReadPrivateKeyFile(ORX_SOURCE_DIR "/tests/keys/test-root.key");
  return key;
}
inline const RsaKeyPair& OtherRoot() {
  static RsaKeyPair key = ReadPrivateKeyFile(ORX_SOURCE_DIR "/tests/keys/other-root.key");
  return key;
}
inline const RsaKeyPair& Signer() {
  static RsaKeyPair key = GenerateKeyPair();
  return key;
}

// The signatures here are certified by the test root; a build with another root key cannot
// verify them.
#define SKIP_UNLESS_TEST_ROOT()                                                       \
  if (!kRootKeyIsTestKey) GTEST_SKIP() << "the stub's root key is not the test key"

constexpr uint32_t kSignTime = (uint32_t)((23u << 9 | 1u << 5 | 1u) << 16);  // 2003-01-01 00:00

struct MakeOptions {
  uint16_t digest = kDigestSha256;
  std::optional<std::string> entryPassword, headerPassword;
  Bytes prefix;                  // bytes in front of the archive (a self-extractor's program)
  const RsaKeyPair* root = &TestRoot();
  bool sign = true;
  std::vector<std::pair<std::string, std::string>> files = {
      {"alpha.txt", std::string(40000, 'a') + "end of alpha"}, {"beta.bin", "beta"}};
};

inline Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
inline void WriteAll(const std::string& path, const Bytes& b) {
  std::ofstream(path, std::ios::binary).write((const char*)b.data(), (std::streamsize)b.size());
}

// Writes the archive to dir/name and returns its native path.
inline std::string MakeArchive(const testbytes::TempDir& dir, const std::string& name,
                               const MakeOptions& o) {
  std::string path = dir.path() + "/" + name;
  {
    WriterOptions w;
    w.entryPassword = o.entryPassword;
    w.headerPassword = o.headerPassword;
    ArchiveWriter writer(path, w);
    for (const auto& f : o.files) {
      FileEntryInput entry;
      entry.name = f.first;
      entry.data.assign(f.second.begin(), f.second.end());
      writer.AddFile(entry);
    }
    writer.Finish();
  }
  if (!o.prefix.empty()) {
    Bytes all = o.prefix;
    Bytes archive = ReadAll(path);
    all.insert(all.end(), archive.begin(), archive.end());
    WriteAll(path, all);
  }
  if (o.sign) {
    SignOptions s;
    s.signer = Signer();
    s.certificate = MakeCertificate(*o.root, Signer().publicKey, "Unit Signer");
    s.digestKind = o.digest;
    s.signedAtDos = kSignTime;
    s.headerPassword = o.headerPassword;
    SignArchiveFile(path, s);
  }
  return path;
}

// Where the plain signature block starts in an archive without encrypted headers.
inline size_t SignatureBlockAt(const Bytes& file) {
  for (size_t at = file.size() - kSignatureBlockSize; at > 0; at--)
    if (file[at + 2] == 'A' && file[at + 5] == 0x08 && file[at + 6] == 0x02 && file[at + 7] == 11)
      return at;
  ADD_FAILURE() << "no signature block";
  return 0;
}

// Seals a changed plain signature block again (its CRC), as a faulty writer would.
inline void ResealBlock(Bytes& file, size_t at) {
  uint16_t c = HeaderCheckValue(file.data() + at, kSignatureBlockSize);
  file[at] = (uint8_t)c;
  file[at + 1] = (uint8_t)(c >> 8);
}

// The signature field made anew over plaintext (a wrong length, a wrong digest ...).
inline void ResignField(Bytes& file, size_t at, const Bytes& plaintext) {
  Bytes field = RsaPrivateEncrypt(Signer(), plaintext.data(), plaintext.size());
  memcpy(file.data() + at + kSignatureFieldOffset, field.data(), field.size());
  ResealBlock(file, at);
}

// The certificate field made anew from a plaintext of the caller's choosing (three pieces).
inline void RecertifyField(Bytes& file, size_t at, const Bytes& plaintext) {
  size_t pieces[3] = {117, 117, plaintext.size() - 234};
  size_t from = 0;
  for (int i = 0; i < 3; i++) {
    Bytes block = RsaPrivateEncrypt(TestRoot(), plaintext.data() + from, pieces[i]);
    memcpy(file.data() + at + kSignatureCertificateOffset + 128 * i, block.data(), 128);
    from += pieces[i];
  }
  ResealBlock(file, at);
}

// Counts and answers the reader's questions.
struct Answers {
  std::vector<std::string> headerPasswords;  // given in turn; then cancel
  std::vector<std::string> entryPasswords;
  size_t headerAsked = 0, entryAsked = 0;
  std::vector<std::string> previousSeen;  // the previous text handed to each header prompt
  uint64_t total = 0;
  uint32_t totalKind = 0;
  int progressCalls = 0;
  int cancelAtProgress = -1;  // answer 0 at this call
};
inline Answers* gAnswers = nullptr;

inline int AskHeader(uint32_t, const char* previous, char* buffer, const char*) {
  gAnswers->previousSeen.push_back(previous);
  if (gAnswers->headerAsked >= gAnswers->headerPasswords.size()) return 0;
  CopyText(buffer, gAnswers->headerPasswords[gAnswers->headerAsked++].c_str(), kPathSize);
  return 1;
}
inline int AskEntry(uint32_t, const char*, char* buffer, const char*) {
  if (gAnswers->entryAsked >= gAnswers->entryPasswords.size()) return 0;
  CopyText(buffer, gAnswers->entryPasswords[gAnswers->entryAsked++].c_str(), kPathSize);
  return 1;
}
inline int OnTotal(uint32_t, uint32_t low, uint32_t high, uint32_t kind) {
  if (kind == kTotalSignature) {
    gAnswers->total = (uint64_t)high << 32 | low;
    gAnswers->totalKind = kind;
  }
  return 1;
}
inline int OnProgress(uint32_t, uint32_t, uint32_t) {
  return gAnswers->progressCalls++ == gAnswers->cancelAtProgress ? 0 : 1;
}

inline UiCallbacks CallbacksFor(Answers* a) {
  gAnswers = a;
  UiCallbacks cb;
  memset(&cb, 0, sizeof cb);
  cb.AskHeaderPassword.fn = AskHeader;
  cb.AskEntryPassword.fn = AskEntry;
  cb.OnTotal.fn = OnTotal;
  cb.OnProgress.fn = OnProgress;
  return cb;
}

struct CheckResult {
  uint32_t error;
  SignatureInfo signature;
};

// The archive check of the shell: open, list with a mask that matches nothing, close.
inline CheckResult CheckArchiveAt(const std::string& nativePath, Answers* answers) {
  static ArchiveReader reader;
  UiCallbacks cb = CallbacksFor(answers);
  reader.SetCallbacks(&cb);
  reader.OpenArchive(testbytes::TempDir::Inner(nativePath).c_str());
  CheckResult r{reader.GetError(), {}};
  if (!r.error) {
    ItemList* none = reader.CreateList(kListMasks);
    ItemList* entries = reader.CreateList(kListEntries);
    reader.AddMask(none, "/");
    ArchiveInfo info;
    memset(&info, 0, sizeof info);
    reader.GetArchiveInfo(none, nullptr, nullptr, entries, &info);
    r.error = reader.GetError();
    r.signature = info.signature;
    reader.DestroyList(none);
    reader.DestroyList(entries);
  }
  reader.CloseArchive();
  return r;
}

}  // namespace cryptofix
