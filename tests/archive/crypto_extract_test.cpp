// Encrypted entries and encrypted directories through the reader's extraction loop, with
// archives from the writer: the key set-up, the decrypting reads (across refills and volumes),
// the retry after a wrong password, and the header password's ask-again loop.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "archive/crypto_seams.h"
#include "tests/archive/crypto_fixtures.h"
#include "writer/lz_encoder.h"
#include "writer/lz_entry_encoder.h"

using namespace cryptofix;
using testbytes::Bytes;
using testbytes::TempDir;

namespace {

struct ExtractRun {
  uint32_t error;
  Answers answers;
};

// Extracts (or tests) the archive at path into dir/out with the given answers.
ExtractRun ExtractWith(const TempDir& dir, const std::string& path, Answers answers, bool test = false) {
  ExtractRun run{0, std::move(answers)};
  ArchiveReader* reader = new ArchiveReader;
  UiCallbacks cb = CallbacksFor(&run.answers);
  reader->SetCallbacks(&cb);
  reader->OpenArchive(TempDir::Inner(path).c_str());
  run.error = reader->GetError();
  if (!run.error) {
    ExtractOptions options;
    memset(&options, 0, sizeof options);
    options.size = sizeof options;
    options.KeepPaths = 1;
    options.OverwriteWithoutAsking = 1;
    CopyText(options.TargetDir, TempDir::Inner(dir.path() + "/out").c_str(), kPathSize);
    reader->SetOptions(kOptionsExtract, &options);
    if (test) {
      reader->Test();
    } else {
      ItemList* all = reader->CreateList(kListMasks);
      reader->AddMask(all, "*.*");
      reader->Extract(all, nullptr, nullptr);
      reader->DestroyList(all);
    }
    run.error = reader->GetError();
  }
  reader->CloseArchive();
  delete reader;
  return run;
}

std::string Contents(const std::string& path) {
  Bytes b = ReadAll(path);
  return std::string(b.begin(), b.end());
}

bool Exists(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0;
}

}  // namespace

TEST(CryptoExtract, PasswordsAskedAndRetried) {
  struct Case {
    const char* what;
    std::vector<std::string> typed;
    uint32_t error;
    size_t asked;
  } cases[] = {
      {"right at once: two entries, one question", {"secret"}, 0, 1},
      {"wrong, then right", {"wrong", "secret"}, 0, 2},
      {"wrong twice, then right", {"a", "b", "secret"}, 0, 3},
      {"wrong, then cancelled", {"wrong"}, kErrorCancelled, 2},
      {"cancelled at once", {}, kErrorCancelled, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    MakeOptions o;
    o.sign = false;
    o.entryPassword = "secret";
    std::string path = MakeArchive(dir, "a.orx", o);
    Answers a;
    a.entryPasswords = c.typed;
    ExtractRun r = ExtractWith(dir, path, a);
    EXPECT_EQ(c.error, r.error);
    EXPECT_EQ(c.asked, r.answers.entryAsked + (c.error ? 1 : 0));
    if (!c.error) {
      EXPECT_EQ(o.files[0].second, Contents(dir.path() + "/out/alpha.txt"));
      EXPECT_EQ(o.files[1].second, Contents(dir.path() + "/out/beta.bin"));
    } else {
      // Neither what a wrong password decoded nor the file made for the cancelled attempt
      // stays behind.
      EXPECT_FALSE(Exists(dir.path() + "/out/alpha.txt"));
    }
  }
}

// An encrypted stored entry and an encrypted compressed one larger than the packed input's
// 16 KiB buffer (a first read of 16384 bytes, then refills of 16352), tested and extracted.
TEST(CryptoExtract, CompressedAndStoredEntriesOverSeveralReads) {
  TempDir dir;
  std::string text;
  for (int i = 0; i < 20000; i++) text += "line " + std::to_string(i * 7919 % 1000) + "\n";
  std::string noise;
  uint32_t x = 1;
  for (int i = 0; i < 70001; i++) noise += (char)((x = x * 1103515245u + 12345u) >> 24);
  std::string path = dir.path() + "/a.orx";
  {
    std::unique_ptr<EntryEncoder> lz = MakeLzEntryEncoder(3, false, 0);
    WriterOptions w;
    w.encoder = lz.get();
    w.entryPassword = "pw";
    ArchiveWriter writer(path, w);
    for (const auto& [name, data] : {std::pair<std::string, std::string>{"text.txt", text},
                                     {"noise.bin", noise}}) {
      FileEntryInput f;
      f.name = name;
      f.data.assign(data.begin(), data.end());
      writer.AddFile(f);
    }
    writer.Finish();
  }
  Answers a;
  a.entryPasswords = {"pw"};
  EXPECT_EQ(0u, ExtractWith(dir, path, a, /*test=*/true).error);
  ExtractRun r = ExtractWith(dir, path, a);
  EXPECT_EQ(0u, r.error);
  EXPECT_EQ(1u, r.answers.entryAsked);
  EXPECT_EQ(text, Contents(dir.path() + "/out/text.txt"));
  EXPECT_EQ(noise, Contents(dir.path() + "/out/noise.bin"));
}

// A solid archive: the retry after a wrong password starts the first entry's stream afresh, and
// the later entries (which continue the stream) decode with the password given once.
TEST(CryptoExtract, SolidArchiveRetriesAndContinues) {
  TempDir dir;
  std::vector<std::pair<std::string, std::string>> files;
  for (int i = 0; i < 4; i++) {
    std::string text;
    for (int k = 0; k < 3000; k++) text += "solid " + std::to_string((k * 31 + i) % 97) + " ";
    files.push_back({"s" + std::to_string(i) + ".txt", text});
  }
  std::string path = dir.path() + "/s.orx";
  {
    std::unique_ptr<EntryEncoder> lz = MakeLzEntryEncoder(3, true, 0);
    WriterOptions w;
    w.solid = true;
    w.encoder = lz.get();
    w.entryPassword = "pw";
    ArchiveWriter writer(path, w);
    for (const auto& [name, data] : files) {
      FileEntryInput f;
      f.name = name;
      f.data.assign(data.begin(), data.end());
      writer.AddFile(f);
    }
    writer.Finish();
  }
  Answers a;
  a.entryPasswords = {"wrong", "pw"};
  ExtractRun r = ExtractWith(dir, path, a);
  EXPECT_EQ(0u, r.error);
  EXPECT_EQ(2u, r.answers.entryAsked);
  for (const auto& [name, data] : files) EXPECT_EQ(data, Contents(dir.path() + "/out/" + name)) << name;
}

// Volumes of a size that is no multiple of 16: every boundary falls inside a cipher unit and
// inside one of the reader's runs, which then reads from two volumes and decrypts once.
TEST(CryptoExtract, SplitEntryIsDecryptedAsOneRun) {
  TempDir dir;
  std::string data;
  uint32_t x = 7;
  for (int i = 0; i < 150000; i++) data += (char)((x = x * 69069u + 1u) >> 23);
  std::string path = dir.path() + "/v.orx";
  {
    WriterOptions w;
    w.volumeSize = 30011;
    w.entryPassword = "volumes";
    ArchiveWriter writer(path, w);
    FileEntryInput f;
    f.name = "split.bin";
    f.data.assign(data.begin(), data.end());
    writer.AddFile(f);
    EXPECT_GT(writer.Finish().volumes.size(), 4u);
  }
  Answers a;
  a.entryPasswords = {"volumes"};
  ExtractRun r = ExtractWith(dir, path, a);
  EXPECT_EQ(0u, r.error);
  EXPECT_EQ(data, Contents(dir.path() + "/out/split.bin"));

  // In a multi-volume archive a wrong password is not retried: 9961 stands.
  Answers wrong;
  wrong.entryPasswords = {"wrong", "volumes"};
  r = ExtractWith(dir, path, wrong);
  EXPECT_EQ(kErrorEncryptedCrc, r.error);
  EXPECT_EQ(1u, r.answers.entryAsked);
}

TEST(CryptoExtract, EncryptedDirectoryAsksAgainUntilTheCheckPasses) {
  TempDir dir;
  MakeOptions o;
  o.sign = false;
  o.headerPassword = "directory";
  o.entryPassword = "data";
  std::string path = MakeArchive(dir, "a.orx", o);
  Bytes bytes = ReadAll(path);
  EXPECT_EQ(std::string::npos, std::string(bytes.begin(), bytes.end()).find("alpha.txt"));

  Answers a;
  a.headerPasswords = {"x", "y", "directory"};
  a.entryPasswords = {"data"};
  ExtractRun r = ExtractWith(dir, path, a);
  EXPECT_EQ(0u, r.error);
  EXPECT_EQ(3u, r.answers.headerAsked);
  // Each prompt is offered what was typed at the one before.
  EXPECT_EQ((std::vector<std::string>{"", "x", "y"}), r.answers.previousSeen);
  EXPECT_EQ(o.files[0].second, Contents(dir.path() + "/out/alpha.txt"));

  Answers cancel;
  cancel.headerPasswords = {"x"};
  EXPECT_EQ(kErrorCancelled, ExtractWith(dir, path, cancel).error);
}

// DecryptHeader on its own: the prompt, the buffers it fills and keeps, and cancelling.
TEST(CryptoExtract, DecryptHeaderPromptsAndBuffers) {
  Bytes plain = testbytes::End();
  Bytes stored = EncipherHeader(plain, "pw");
  ArchiveState state;
  ClearArchiveState(&state);
  CopyText(state.archivePath, "C:\\folder\\setup.exe", kPathSize);
  Answers a;
  a.headerPasswords = {"pw"};
  state.callbacks = CallbacksFor(&a);

  Bytes buffer(stored.begin() + 2, stored.end());
  ASSERT_EQ(1, DecryptHeader(&state, buffer.data(), (uint32_t)buffer.size(), 0));
  EXPECT_TRUE(std::equal(plain.begin(), plain.end(), buffer.begin()));
  EXPECT_STREQ("pw", state.headerPassword);
  // Held now: no second question while askAgain is 0.
  buffer.assign(stored.begin() + 2, stored.end());
  ASSERT_EQ(1, DecryptHeader(&state, buffer.data(), (uint32_t)buffer.size(), 0));
  EXPECT_EQ(1u, a.headerAsked);
  // askAgain with nothing more to answer: cancelled, the held password stays.
  EXPECT_EQ(0, DecryptHeader(&state, buffer.data(), (uint32_t)buffer.size(), 1));
  EXPECT_EQ(kErrorCancelled, state.errorCode);
  EXPECT_STREQ("pw", state.headerPassword);
  EXPECT_STREQ("pw", state.headerPrompt);

  // Nobody to ask: the same as a cancel, never a header left enciphered as if it were plain.
  ArchiveState lone;
  ClearArchiveState(&lone);
  EXPECT_EQ(0, DecryptHeader(&lone, buffer.data(), (uint32_t)buffer.size(), 0));
  EXPECT_EQ(kErrorCancelled, lone.errorCode);
}
