// Decoding on worker threads against decoding on the main thread: on the same archives, every
// callback the reader makes (totals, names, progress, overwrite and password questions, notices,
// end reports with their errors), in order, the final error and the files written are the same
// for ORX_SFX_THREADS=1 and for several threads. The archives are solid groups, stand-alone
// entries and encrypted entries, whole, with a damaged byte, cut short, and answered with a
// cancel at a progress report (which the main thread meets after a worker has run ahead).
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "archive/archive_reader.h"
#include "archive/decode_pipeline.h"
#include "tests/support/temp_dir.h"
#include "writer/archive_writer.h"
#include "writer/lz_entry_encoder.h"

namespace {

namespace fs = std::filesystem;

// What the callbacks were called with, one line per call, and how they answer.
struct Trace {
  std::vector<std::string> lines;
  std::vector<std::string> passwords;  // typed in turn; none left: cancel
  size_t passwordsUsed = 0;
  int overwriteAnswer = kOverwriteReplace;
  int cancelAtProgress = -1;  // answer 0 at this call of OnProgress
  int progressCalls = 0;
  std::string target;  // the output folder, left out of the lines
};
Trace* gTrace;

void Line(const std::string& s) { gTrace->lines.push_back(s); }

int OnTotal(uint32_t, uint32_t low, uint32_t high, uint32_t kind) {
  Line("total " + std::to_string(low) + " " + std::to_string(high) + " " + std::to_string(kind));
  return 1;
}
int OnStart(uint32_t, const char* name, const char* out) {
  std::string path = out;
  if (path.rfind(gTrace->target, 0) == 0) path = "<out>" + path.substr(gTrace->target.size());
  Line(std::string("start ") + name + " -> " + path);
  return 1;
}
int OnProgress(uint32_t, uint32_t percent, uint32_t step) {
  Line("progress " + std::to_string(percent) + " " + std::to_string(step));
  return gTrace->progressCalls++ == gTrace->cancelAtProgress ? 0 : 1;
}
int AskOverwrite(uint32_t, FindRecord*, const FindRecord* entry) {
  Line(std::string("overwrite ") + entry->name);
  return gTrace->overwriteAnswer;
}
int AskPassword(uint32_t, const char*, char* buffer, const char* file) {
  Line(std::string("password ") + file);
  if (gTrace->passwordsUsed == gTrace->passwords.size()) return 0;
  snprintf(buffer, kPathSize, "%s", gTrace->passwords[gTrace->passwordsUsed++].c_str());
  return 1;
}
int OnDone(uint32_t, const char* name, const char*, uint32_t kind, uint32_t unpacked, uint32_t,
           uint32_t packed, uint32_t, uint32_t error) {
  Line(std::string("done ") + name + " " + std::to_string(kind) + " " + std::to_string(unpacked) +
       " " + std::to_string(packed) + " error " + std::to_string(error));
  return 1;
}
void OnNotice(uint32_t, uint32_t kind, const char* path) {
  Line("notice " + std::to_string(kind) + " " + path);
}

std::vector<uint8_t> Text(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  static const char* words[] = {"alpha ", "beta ", "gamma\n", "delta ", "epsilon ", "zeta\n"};
  std::string s;
  while (s.size() < n) s += words[rng() % 6] + std::to_string(rng() % 50) + " ";
  return std::vector<uint8_t>(s.begin(), s.begin() + n);
}
std::vector<uint8_t> Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = (uint8_t)rng();
  return v;
}

struct ArchiveKind {
  const char* what;
  bool solid;
  uint64_t groupBytes;
  const char* password;  // none: plain entries
};

// Files of many sizes: small ones, one that fills several of a worker's output pieces, noise.
std::string WriteArchive(const TempDir& dir, const ArchiveKind& kind) {
  std::string path = dir / "a.orx";
  std::unique_ptr<EntryEncoder> lz = MakeLzEntryEncoder(3, kind.solid, 0);
  WriterOptions o;
  o.encoder = lz.get();
  o.solid = kind.solid;
  o.solidGroupBytes = kind.groupBytes;
  if (kind.password) o.entryPassword = kind.password;
  ArchiveWriter w(path, o);
  DirEntryInput d;
  d.name = "sub";
  w.AddDirectory(d);
  for (int i = 0; i < 24; i++) {
    FileEntryInput f;
    f.name = (i % 3 ? "sub/f" : "f") + std::to_string(i) + ".txt";
    size_t size = i == 7 ? (2600u << 10) : (size_t)(1000 + 37000 * (i % 5));
    f.data = i % 6 == 5 ? Noise(size / 4, (uint32_t)i) : Text(size, (uint32_t)i);
    f.attributes = 0x20;
    f.dosDateTime = (uint32_t)((2021 - 1980) << 25 | 5 << 21 | 6 << 16 | 7 << 11);
    w.AddFile(f);
  }
  w.Finish();
  return path;
}

struct Outcome {
  uint32_t error;
  std::vector<std::string> lines;
  std::map<std::string, std::vector<uint8_t>> files;
};

struct RunChoices {
  bool test = false;
  bool continueAfterErrors = false;
  bool existingFiles = false;  // the output folder holds every file already: overwrite asked
  int overwriteAnswer = kOverwriteReplace;
  std::vector<std::string> passwords;
  int cancelAtProgress = -1;
};

Outcome Extract(const std::string& archive, const RunChoices& how, const char* threads) {
  setenv("ORX_SFX_THREADS", threads, 1);
  TempDir out;
  if (how.existingFiles) {
    fs::create_directories(out.path() / "sub");
    for (int i = 0; i < 24; i++) {
      std::ofstream((out.path() / ((i % 3 ? "sub/f" : "f") + std::to_string(i) + ".txt")))
          << "old";
    }
  }
  Trace trace;
  trace.passwords = how.passwords;
  trace.overwriteAnswer = how.overwriteAnswer;
  trace.cancelAtProgress = how.cancelAtProgress;
  trace.target = out.Inner();
  gTrace = &trace;
  UiCallbacks cb = {};
  cb.OnTotal.fn = OnTotal;
  cb.OnFileStart.fn = OnStart;
  cb.OnProgress.fn = OnProgress;
  cb.AskOverwrite.fn = AskOverwrite;
  cb.AskEntryPassword.fn = AskPassword;
  cb.OnFileDone.fn = OnDone;
  cb.OnNotice.fn = OnNotice;
  ArchiveReader* r = new ArchiveReader;
  r->SetCallbacks(&cb);
  std::string inner = archive;
  for (char& c : inner)
    if (c == '/') c = '\\';
  r->OpenArchive(inner.c_str());
  Outcome o{r->GetError(), {}, {}};
  if (!o.error) {
    ExtractOptions options = {};
    options.size = sizeof options;
    options.KeepPaths = 1;
    options.ContinueAfterErrors = how.continueAfterErrors ? 1 : 0;
    snprintf(options.TargetDir, sizeof options.TargetDir, "%s", out.Inner().c_str());
    r->SetOptions(kOptionsExtract, &options);
    if (how.test) {
      r->Test();
    } else {
      ItemList* masks = r->CreateList(kListMasks);
      r->AddMask(masks, "*.*");
      r->Extract(masks, nullptr, nullptr);
      r->DestroyList(masks);
    }
    o.error = r->GetError();
  }
  r->CloseArchive();
  delete r;
  unsetenv("ORX_SFX_THREADS");
  o.lines = trace.lines;
  for (const auto& f : fs::recursive_directory_iterator(out.path())) {
    if (!f.is_regular_file()) continue;
    std::ifstream in(f.path(), std::ios::binary);
    o.files[fs::relative(f.path(), out.path()).string()] =
        std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
  }
  return o;
}

// The first line where two traces differ, for the failure message.
std::string FirstDifference(const std::vector<std::string>& a, const std::vector<std::string>& b) {
  for (size_t i = 0; i < a.size() || i < b.size(); i++) {
    std::string x = i < a.size() ? a[i] : "(end)", y = i < b.size() ? b[i] : "(end)";
    if (x != y) return "line " + std::to_string(i) + ": one thread '" + x + "', threads '" + y + "'";
  }
  return "none";
}

// The one-thread outcome, after checking that several threads give the same.
Outcome ExpectSameAsOneThread(const std::string& archive, const RunChoices& how) {
  Outcome one = Extract(archive, how, "1");
  for (const char* threads : {"2", "4", "8"}) {
    SCOPED_TRACE(std::string("threads ") + threads);
    Outcome many = Extract(archive, how, threads);
    EXPECT_EQ(one.error, many.error);
    EXPECT_TRUE(one.lines == many.lines) << FirstDifference(one.lines, many.lines);
    EXPECT_TRUE(one.files == many.files);
  }
  return one;
}

// Whether a run reported an error, at its end or for an entry.
bool Failed(const Outcome& o) {
  if (o.error) return true;
  for (const std::string& line : o.lines)
    if (line.rfind("done ", 0) == 0 && line.substr(line.size() - 8) != " error 0") return true;
  return false;
}

// Flips a byte at fraction of the file's length.
void Damage(const std::string& path, double fraction) {
  std::fstream f(path, std::ios::in | std::ios::out | std::ios::binary);
  f.seekg(0, std::ios::end);
  auto at = (std::streamoff)((double)f.tellg() * fraction);
  f.seekg(at);
  char c = 0;
  f.read(&c, 1);
  f.seekp(at);
  c = (char)(c ^ 0x5A);
  f.write(&c, 1);
}

const ArchiveKind kKinds[] = {
    {"solid groups", true, 200u << 10, nullptr},
    {"stand-alone entries", false, 0, nullptr},
    {"encrypted solid groups", true, 200u << 10, "pw"},
    {"encrypted stand-alone entries", false, 0, "pw"},
};

TEST(ParallelDecode, WholeArchivesExtractAndTestAsOnOneThread) {
  for (const ArchiveKind& kind : kKinds) {
    SCOPED_TRACE(kind.what);
    TempDir dir;
    std::string archive = WriteArchive(dir, kind);
    for (bool test : {false, true}) {
      RunChoices how;
      how.test = test;
      how.passwords = {"wrong", "pw"};
      ExpectSameAsOneThread(archive, how);
    }
  }
}

TEST(ParallelDecode, DamagedAndCutArchivesFailAsOnOneThread) {
  int runs = 0, failed = 0;
  for (const ArchiveKind& kind : kKinds) {
    for (double at : {0.15, 0.42, 0.71, 0.93}) {
      for (bool cut : {false, true}) {
        for (bool goOn : {false, true}) {
          SCOPED_TRACE(std::string(kind.what) + (cut ? " cut at " : " damaged at ") +
                       std::to_string(at) + (goOn ? ", errors passed over" : ""));
          TempDir dir;
          std::string archive = WriteArchive(dir, kind);
          if (cut) fs::resize_file(archive, (uintmax_t)((double)fs::file_size(archive) * at));
          else Damage(archive, at);
          RunChoices how;
          how.continueAfterErrors = goOn;
          how.passwords = {"pw"};
          failed += Failed(ExpectSameAsOneThread(archive, how));
          how.test = true;
          failed += Failed(ExpectSameAsOneThread(archive, how));
          runs += 2;
        }
      }
    }
  }
  // The damage is real: a byte flipped in a header's padding or a cut behind the last entry's
  // data may pass unnoticed, but not most of them.
  EXPECT_GT(failed, runs * 3 / 4);
}

// A cancel at a progress report: the worker decoded on without knowing, the main thread decodes
// the entry again up to that report and ends it as one thread would.
TEST(ParallelDecode, CancelAtAProgressReportEndsAsOnOneThread) {
  for (const ArchiveKind& kind : kKinds) {
    SCOPED_TRACE(kind.what);
    TempDir dir;
    std::string archive = WriteArchive(dir, kind);
    for (int at : {0, 3, 11, 40, 90}) {
      SCOPED_TRACE("cancel at report " + std::to_string(at));
      RunChoices how;
      how.passwords = {"pw"};
      how.cancelAtProgress = at;
      ExpectSameAsOneThread(archive, how);
    }
  }
}

// Files in the way: the overwrite question for each, answered replace or skip.
TEST(ParallelDecode, OverwriteQuestionsComeAsOnOneThread) {
  for (const ArchiveKind& kind : kKinds) {
    SCOPED_TRACE(kind.what);
    TempDir dir;
    std::string archive = WriteArchive(dir, kind);
    for (int answer : {kOverwriteReplace, kOverwriteSkip}) {
      RunChoices how;
      how.existingFiles = true;
      how.overwriteAnswer = answer;
      how.passwords = {"pw"};
      ExpectSameAsOneThread(archive, how);
    }
  }
}

// The threads take part where they can: plain archives of several streams get them; encrypted
// entries, and one thread asked for, get none.
TEST(ParallelDecode, ThreadsStartForArchivesOfSeveralStreams) {
  for (const ArchiveKind& kind : kKinds) {
    SCOPED_TRACE(kind.what);
    TempDir dir;
    std::string archive = WriteArchive(dir, kind);
    for (const char* threads : {"1", "4"}) {
      setenv("ORX_SFX_THREADS", threads, 1);
      ArchiveReader* r = new ArchiveReader;
      std::string inner = archive;
      for (char& c : inner)
        if (c == '/') c = '\\';
      ASSERT_EQ(0u, r->OpenArchive(inner.c_str()));
      ASSERT_EQ(1, r->OpenVolume());
      ItemList* masks = r->CreateList(kListMasks);
      r->AddMask(masks, "*.*");
      DecodePipeline* p = StartDecodePipeline(*r, masks, nullptr);
      EXPECT_EQ(threads[0] == '4' && !kind.password, p != nullptr);
      StopDecodePipeline(p);
      r->DestroyList(masks);
      r->CloseArchive();
      delete r;
      unsetenv("ORX_SFX_THREADS");
    }
  }
}

TEST(ParallelDecode, ThreadCountFollowsTheEnvironment) {
  setenv("ORX_SFX_THREADS", "1", 1);
  EXPECT_EQ(1u, DecodeThreadCount());
  setenv("ORX_SFX_THREADS", "3", 1);
  EXPECT_EQ(3u, DecodeThreadCount());
  setenv("ORX_SFX_THREADS", "1000", 1);
  EXPECT_EQ(kMaxDecodeThreads, DecodeThreadCount());
  setenv("ORX_SFX_THREADS", "x", 1);
  uint32_t processors = ProcessorCount();
  EXPECT_EQ(processors < kDefaultDecodeThreads ? processors : kDefaultDecodeThreads,
            DecodeThreadCount());
  unsetenv("ORX_SFX_THREADS");
}

}  // namespace
