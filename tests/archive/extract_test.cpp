// The extraction loop on real archives written by the archive writer: output paths, the
// overwrite answers, test mode, solid skipping, volumes, damaged data and the callbacks.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <map>
#include <random>

#include "archive/archive_reader.h"
#include "archive/crc32.h"
#include "tests/support/temp_dir.h"
#include "writer/archive_writer.h"

namespace {

namespace fs = std::filesystem;

// The generator has a fixed seed and a sequence set by the C++ standard, so a test sees the same
// bytes in each run and can compare the extracted file with the vector it kept.
std::vector<uint8_t> Bytes(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::vector<uint8_t> v(n);
  for (auto& b : v) b = (uint8_t)rng();
  return v;
}

// What the callbacks saw.
struct Seen {
  std::vector<std::string> started, done;
  // Runs parallel to done: OnDone appends to both, so doneErrors[i] belongs to done[i].
  std::vector<uint32_t> doneErrors;
  int overwriteAnswer = kOverwriteReplace;
  int overwriteAsked = 0;
  int cancelProgressAt = -1;  // answer 0 at this call of OnProgress
  int progressCalls = 0;
  // Used only with kOverwriteOtherPath; AskOverwrite copies it into the record it was handed.
  std::string otherPath;
};
// The callbacks are plain functions that use no context argument, so they reach the running test
// through this pointer. SetUp sets it before each test body, and a later "seen = Seen()" assigns
// in place, so the pointer stays good.
Seen* gSeen;

int OnStart(uint32_t, const char* name, const char*) {
  gSeen->started.push_back(name);
  return 1;
}
int OnDone(uint32_t, const char* name, const char*, uint32_t, uint32_t, uint32_t, uint32_t,
           uint32_t, uint32_t error) {
  gSeen->done.push_back(name);
  gSeen->doneErrors.push_back(error);
  return 1;
}
// The new path travels back in existing->name, the reader's own record, so it must be in the
// reader's form and is cut to the size of that field.
int AskOverwrite(uint32_t, FindRecord* existing, const FindRecord*) {
  gSeen->overwriteAsked++;
  if (gSeen->overwriteAnswer == kOverwriteOtherPath)
    snprintf(existing->name, sizeof existing->name, "%s", gSeen->otherPath.c_str());
  return gSeen->overwriteAnswer;
}
int OnProgress(uint32_t, uint32_t, uint32_t) {
  // Compares the count before this call, so calls are numbered from 0: cancelProgressAt = 2
  // refuses the third one, and -1 matches none.
  return gSeen->progressCalls++ == gSeen->cancelProgressAt ? 0 : 1;
}

class ExtractTest : public ::testing::Test {
 protected:
  void SetUp() override { gSeen = &seen; }

  std::string Write(const std::vector<FileEntryInput>& files, WriterOptions options = {},
                    const std::vector<DirEntryInput>& dirs = {}) {
    std::string path = dir / "a.orx";
    ArchiveWriter w(path, options);
    for (const auto& d : dirs) w.AddDirectory(d);
    for (const auto& f : files) w.AddFile(f);
    w.Finish();
    return path;
  }

  struct RunOptions {
    bool test = false;
    uint32_t keepPaths = 1;
    const char* basePath = "";
    const char* mask = "*.*";
    AskNextVolumeFn askVolume = nullptr;
    std::function<void()> beforeExtract;  // runs between opening the archive and extracting
  };

  // Extracts the entries matching the mask into out (or tests every entry), with the callbacks
  // that record into seen; returns the reader's error code.
  uint32_t Run(const std::string& archive, const RunOptions& ro) {
    ArchiveReader* r = new ArchiveReader;
    UiCallbacks cb = {};
    cb.OnFileStart.fn = OnStart;
    cb.OnFileDone.fn = OnDone;
    cb.AskOverwrite.fn = AskOverwrite;
    cb.OnProgress.fn = OnProgress;
    cb.AskNextVolume.fn = ro.askVolume;
    r->SetCallbacks(&cb);
    r->OpenArchive(ToInner(archive).c_str());
    uint32_t error = r->GetError();
    if (!error) {
      ExtractOptions o = {};
      o.size = sizeof o;
      o.KeepPaths = ro.keepPaths;
      snprintf(o.BasePath, sizeof o.BasePath, "%s", ro.basePath);
      snprintf(o.TargetDir, sizeof o.TargetDir, "%s", out.Inner().c_str());
      r->SetOptions(kOptionsExtract, &o);
      if (ro.beforeExtract) ro.beforeExtract();
      if (ro.test) {
        r->Test();
      } else {
        ItemList* masks = r->CreateList(kListMasks);
        r->AddMask(masks, ro.mask);
        r->Extract(masks, nullptr, nullptr);
        r->DestroyList(masks);
      }
      error = r->GetError();
    }
    r->CloseArchive();
    delete r;
    return error;
  }
  uint32_t Run(const std::string& archive) { return Run(archive, RunOptions()); }
  uint32_t Test(const std::string& archive) {
    RunOptions ro;
    ro.test = true;
    return Run(archive, ro);
  }

  // Archive and output are kept apart, so a test can require out to be empty and an entry cannot
  // land on the archive by accident.
  TempDir dir, out;
  Seen seen;
};

FileEntryInput File(const std::string& name, std::vector<uint8_t> data, uint32_t attr = 0x20) {
  FileEntryInput f;
  f.name = name;
  f.data = std::move(data);
  f.attributes = attr;
  f.dosDateTime = (uint32_t)((2020 - 1980) << 25 | 3 << 21 | 4 << 16 | 10 << 11 | 20 << 5 | 15);
  return f;
}

TEST_F(ExtractTest, FilesFoldersTimesAndAttributes) {
  auto big = Bytes(300000, 1);
  DirEntryInput emptyDir;
  emptyDir.name = "empty/deeper";
  std::string a = Write({File("dir/sub/a.txt", {'h', 'i'}), File("big.bin", big),
                         File("zero", {}), File("ro.txt", {'r'}, 0x21)},
                        {}, {emptyDir});
  ASSERT_EQ(0u, Run(a));
  EXPECT_EQ("hi", ReadText(out / "dir/sub/a.txt"));
  EXPECT_EQ(std::string(big.begin(), big.end()), ReadText(out / "big.bin"));
  EXPECT_TRUE(fs::exists(out / "zero"));
  EXPECT_EQ(0u, fs::file_size(out / "zero"));
  EXPECT_TRUE(fs::is_directory(out / "empty/deeper"));
  struct stat st;
  ASSERT_EQ(0, stat((out / "ro.txt").c_str(), &st));
  EXPECT_EQ(0, st.st_mode & 0222);
  ASSERT_EQ(0, stat((out / "big.bin").c_str(), &st));
  struct tm lt;
  localtime_r(&st.st_mtime, &lt);
  EXPECT_EQ(2020, lt.tm_year + 1900);
  EXPECT_EQ(20, lt.tm_min);
  EXPECT_EQ(30, lt.tm_sec);
  EXPECT_EQ((std::vector<std::string>{"\\empty\\deeper", "\\dir\\sub\\a.txt", "\\big.bin",
                                      "\\zero", "\\ro.txt"}),
            seen.started);
  EXPECT_EQ(5u, seen.done.size());
}

TEST_F(ExtractTest, OutputPathRules) {
  // Without kept paths only the last component remains. A base path is taken off entries below it
  // ("dir/sub/a.txt" gives "sub/a.txt") and leaves others alone. Leading ".." parts and a drive
  // are dropped, so the output stays inside the target folder.
  struct Case {
    uint32_t keepPaths;
    const char* basePath;
    const char* stored;
    const char* want;
  } cases[] = {
      {0, "", "dir/sub/a.txt", "a.txt"},
      {1, "dir", "dir/sub/a.txt", "sub/a.txt"},
      {1, "dir", "other/a.txt", "other/a.txt"},
      {1, "", "dir/sub/a.txt", "dir/sub/a.txt"},
      {1, "", "../../escape.txt", "escape.txt"},
      {1, "", "C:\\abs\\x.txt", "abs/x.txt"},
  };
  for (const Case& c : cases) {
    TempDir fresh;
    std::string a = Write({File(c.stored, {'x'})});
    out.~TempDir();
    // Builds a new TempDir in the same storage, so Run, which uses the member, gets a separate
    // output folder for each case and a file from an earlier case cannot satisfy the check. The
    // fixture's destructor later destroys this last one.
    new (&out) TempDir();
    RunOptions ro;
    ro.keepPaths = c.keepPaths;
    ro.basePath = c.basePath;
    ASSERT_EQ(0u, Run(a, ro)) << c.stored;
    EXPECT_TRUE(fs::exists(out / c.want)) << c.stored << " -> " << c.want;
  }
}

TEST_F(ExtractTest, OverwriteAnswers) {
  std::string a = Write({File("f.txt", {'n', 'e', 'w'})});
  struct Case {
    int answer;
    uint32_t wantError;
    const char* wantText;
  } cases[] = {
      {kOverwriteReplace, 0, "new"},
      {kOverwriteSkip, 0, "old"},
      {kOverwriteCancel, 2926, "old"},
  };
  for (const Case& c : cases) {
    WriteText(out / "f.txt", "old");
    chmod((out / "f.txt").c_str(), 0444);  // a read-only file is replaced too
    seen = Seen();
    seen.overwriteAnswer = c.answer;
    EXPECT_EQ(c.wantError, Run(a)) << c.answer;
    EXPECT_EQ(1, seen.overwriteAsked);
    EXPECT_EQ(c.wantText, ReadText(out / "f.txt")) << c.answer;
    // Skipping still decodes and reports the entry.
    if (c.answer == kOverwriteSkip) {
      EXPECT_EQ(1u, seen.done.size());
    }
  }
  seen = Seen();
  seen.overwriteAnswer = kOverwriteOtherPath;
  seen.otherPath = out.Inner("renamed.txt");
  EXPECT_EQ(0u, Run(a));
  EXPECT_EQ("new", ReadText(out / "renamed.txt"));
}

TEST_F(ExtractTest, TestModeWritesNothing) {
  std::string a = Write({File("d/x", Bytes(5000, 2)), File("y", {'y'})});
  ASSERT_EQ(0u, Test(a));
  EXPECT_TRUE(fs::is_empty(out.path()));
  EXPECT_EQ(0, seen.overwriteAsked);
  // Both entries are still decoded and reported, only without output.
  EXPECT_EQ(2u, seen.done.size());
}

TEST_F(ExtractTest, DamagedDataIsReportedAndTheLoopStops) {
  std::string a = Write({File("first", Bytes(1000, 3)), File("second", {'2'})});
  // Flip one byte of the first entry's data: its CRC fails (9962, reported as 9964).
  std::vector<uint8_t> bytes;
  {
    std::string text = ReadText(a);
    bytes.assign(text.begin(), text.end());
  }
  // The first entry holds 1000 bytes and the second one byte, with small headers around them, so
  // the middle of the file lies in the first entry's data. XOR with a non-zero value is certain to
  // change the byte.
  bytes[bytes.size() / 2] ^= 0x55;
  WriteBytes(a, bytes);
  EXPECT_EQ(9964u, Run(a));
  // One element only: the second entry never gets as far as OnFileDone.
  EXPECT_EQ(std::vector<uint32_t>{9964u}, seen.doneErrors);
  // Cut inside the data: the stored copy must end instead of waiting for bytes.
  bytes.resize(bytes.size() / 2);
  // The changed byte was at index size / 2, the first one cut off, so the remaining bytes are
  // intact and the error now comes from the missing data alone.
  WriteBytes(a, bytes);
  seen = Seen();
  EXPECT_EQ(9964u, Run(a));
}

TEST_F(ExtractTest, OutputOntoTheArchiveItself) {
  std::string a = Write({File("a.orx", {'x'})});
  // Extracting into the archive's own folder would overwrite it.
  out.~TempDir();
  new (&out) TempDir();
  // The entry has the archive's own name, so with the archive in out its output path is the
  // archive being read.
  fs::copy_file(a, out / "a.orx");
  std::string inOut = out / "a.orx";
  EXPECT_EQ(8908u, Run(inOut));
  EXPECT_EQ(0u, Test(inOut));  // testing writes nothing, so it may go on
}

TEST_F(ExtractTest, CancelDuringProgress) {
  std::string a = Write({File("big", Bytes(400000, 4))});
  // The 400000 bytes have to cause at least three progress calls for this to take effect.
  seen.cancelProgressAt = 2;
  EXPECT_EQ(2926u, Run(a));
}

TEST_F(ExtractTest, VolumesJoinSplitFiles) {
  WriterOptions o;
  o.volumeSize = 70000;
  auto big = Bytes(200000, 5);
  auto exact = Bytes(65536 * 2, 6);  // a part ends on the copy buffer's boundary
  std::string a = Write({File("big", big), File("small", {'s'}), File("exact", exact)}, o);
  ASSERT_EQ(0u, Run(a));
  EXPECT_EQ(std::string(big.begin(), big.end()), ReadText(out / "big"));
  EXPECT_EQ("s", ReadText(out / "small"));
  EXPECT_EQ(std::string(exact.begin(), exact.end()), ReadText(out / "exact"));
  // A split entry is reported once, not once per volume; "big" alone needs at least three volumes
  // of 70000 bytes.
  EXPECT_EQ(3u, seen.done.size());
}

// Where the volumes are: the third file of the set beside the first, the second elsewhere.
std::string gVolumeFolder, gFirstFolder;
std::vector<uint32_t> gVolumesAsked;
int AskVolume(uint32_t, char* path, uint32_t, uint32_t volume, uint32_t) {
  gVolumesAsked.push_back(volume);
  // The question is recorded before this test, so a cancelled one is counted too. The limit ends
  // the run at the fifth question, should the reader keep asking for a volume it cannot find.
  if (gVolumeFolder.empty() || gVolumesAsked.size() > 4) return 0;
  // The answer is a folder, not a file name. Volumes count from 1, so volume 2 is a.001.
  snprintf(path, kPathSize, "%s", (volume == 2 ? gVolumeFolder : gFirstFolder).c_str());
  return 1;
}

TEST_F(ExtractTest, MissingVolumeIsAskedForAndFound) {
  WriterOptions o;
  o.volumeSize = 70000;
  auto big = Bytes(150000, 7);
  std::string a = Write({File("big", big)}, o);  // a.orx, a.001, a.002
  ASSERT_TRUE(fs::exists(dir / "a.002"));
  TempDir elsewhere;
  fs::rename(dir / "a.001", elsewhere / "a.001");
  gFirstFolder = dir.Inner();
  for (const char* answer : {"", "found"}) {
    // The empty answer makes AskVolume cancel; the other points it to the folder a.001 was moved
    // to.
    gVolumeFolder = *answer ? elsewhere.Inner() : "";
    gVolumesAsked.clear();
    RunOptions ro;
    ro.askVolume = AskVolume;
    uint32_t error = Run(a, ro);
    if (*answer) {
      // Asked for the second file, found elsewhere; the third is then looked for beside the
      // second, asked for and found in the first folder.
      EXPECT_EQ((std::vector<uint32_t>{2, 3}), gVolumesAsked);
      EXPECT_EQ(0u, error);
      EXPECT_EQ(std::string(big.begin(), big.end()), ReadText(out / "big"));
    } else {
      EXPECT_EQ(std::vector<uint32_t>{2}, gVolumesAsked);
      EXPECT_EQ(2926u, error);  // the prompt was cancelled
    }
  }
}

// The extraction opens the archive again; when that fails (the file is gone, or is no archive
// any more), the run fails with that error instead of ending as if it had extracted everything.
TEST_F(ExtractTest, AnArchiveThatCannotBeOpenedAgainFailsTheRun) {
  struct Case {
    const char* what;
    bool test;
    uint32_t error;
  };
  for (const Case& c : {Case{"removed", false, kErrorFileAccess},
                        Case{"removed", true, kErrorFileAccess},
                        Case{"not an archive", false, kErrorNoArchive},
                        Case{"not an archive", true, kErrorNoArchive}}) {
    SCOPED_TRACE(std::string(c.what) + (c.test ? ", test" : ", extract"));
    std::string a = Write({File("one.txt", {'1'})});
    RunOptions ro;
    ro.test = c.test;
    ro.beforeExtract = [&] {
      fs::remove(a);
      if (std::string(c.what) == "not an archive") {
        FILE* f = fopen(a.c_str(), "wb");
        fputs("nothing to see here", f);
        fclose(f);
      }
    };
    seen = Seen();
    EXPECT_EQ(c.error, Run(a, ro));
    EXPECT_TRUE(seen.done.empty());
    EXPECT_FALSE(fs::exists(out / "one.txt"));
  }
}

TEST_F(ExtractTest, SolidArchiveDecodesUnselectedEntries) {
  WriterOptions o;
  o.solid = true;
  std::string a = Write({File("skip.me", {'1'}), File("take.txt", {'2'})}, o);
  RunOptions ro;
  // Selects only the second entry, whose decoding in a solid archive continues from the first.
  ro.mask = "*.txt";
  EXPECT_EQ(0u, Run(a, ro));
  EXPECT_FALSE(fs::exists(out / "skip.me"));
  EXPECT_EQ("2", ReadText(out / "take.txt"));
  EXPECT_EQ(2u, seen.started.size());  // the unselected entry is decoded, without output
}

}  // namespace
