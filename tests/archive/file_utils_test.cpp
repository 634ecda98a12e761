// Folders, output files, temporary names and aligned memory on a real file system.
#include "archive/file_utils.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <set>

#include "archive/path_utils.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(FileUtils, OpenModes) {
  TempDir dir;
  EXPECT_EQ(kInvalidFile, FileOpen(dir.Inner("x").c_str(), "xb"));
  EXPECT_EQ(kInvalidFile, FileOpen(dir.Inner("missing").c_str(), "rb"));
  EXPECT_EQ(kInvalidFile, FileOpen(dir.Inner().c_str(), "rb"));  // a folder is not a file
  FileHandle w = FileOpen(dir.Inner("f").c_str(), "wb");
  ASSERT_NE(kInvalidFile, w);
  EXPECT_EQ(5, FileWrite("hello", 5, w));
  EXPECT_EQ(5, FileGetSize(w));
  EXPECT_EQ(2, FileSeek(w, 2, kSeekFromStart));
  EXPECT_EQ(1, FileClose(w));
  FileHandle r = FileOpen(dir.Inner("f").c_str(), "rb");
  char buf[8] = {0};
  EXPECT_EQ(5, FileRead(buf, 8, r));
  EXPECT_EQ(0, FileRead(buf, 8, r));
  EXPECT_EQ(-1, FileWrite("x", 1, r));
  FileClose(r);
  EXPECT_EQ(1, FileExists(dir.Inner("f").c_str()));
  EXPECT_EQ(0, DirectoryExists(dir.Inner("f").c_str()));
  EXPECT_EQ(1, DirectoryExists(dir.Inner().c_str()));
}

TEST(FileUtils, CreateDirectoryTree) {
  TempDir dir;
  std::string deep = dir.Inner("a\\b\\c");
  EXPECT_EQ(1, CreateDirectoryTree(deep.c_str()));
  EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
  EXPECT_EQ(1, CreateDirectoryTree(deep.c_str()));  // exists: nothing to do
  EXPECT_EQ(0, CreateDirectoryTree("Q:\\no\\drive"));
  // A relative path: its first folder is created too.
  std::string cwd = std::filesystem::current_path();
  std::filesystem::current_path(dir.path());
  EXPECT_EQ(1, CreateDirectoryTree("rel\\x"));
  std::filesystem::current_path(cwd);
  EXPECT_TRUE(std::filesystem::is_directory(dir / "rel/x"));
  // A file in the way of a folder.
  WriteText(dir / "file", "x");
  EXPECT_EQ(0, CreateDirectoryTree(dir.Inner("file\\sub").c_str()));
}

TEST(FileUtils, CreateOutputFileReplacesReadOnlyFile) {
  TempDir dir;
  std::string path = dir.Inner("sub\\dir\\out.txt");
  FileHandle h;
  ASSERT_EQ(1, CreateOutputFile(&h, path.c_str()));
  FileWrite("old", 3, h);
  FileClose(h);
  ASSERT_EQ(0u, FileSetAttributes(path.c_str(), kAttrReadOnly));
  EXPECT_EQ(kAttrReadOnly | kAttrArchive, FileGetAttributes(path.c_str()));
  ASSERT_EQ(1, CreateOutputFile(&h, path.c_str()));
  FileWrite("new!", 4, h);
  FileClose(h);
  EXPECT_EQ("new!", ReadText(dir / "sub/dir/out.txt"));
  // The folder of the previous file vanished in between: it is made again.
  std::filesystem::remove_all(dir / "sub");
  ASSERT_EQ(1, CreateOutputFile(&h, path.c_str()));
  FileClose(h);
  EXPECT_TRUE(std::filesystem::exists(dir / "sub/dir/out.txt"));
}

TEST(FileUtils, MakeTempNameNeverReturnsAnExistingFile) {
  TempDir dir;
  std::string base = dir.Inner() + "\\";
  std::set<std::string> names;
  // Within one second the generator is seeded alike: names must still come out distinct,
  // each created exclusively.
  for (int i = 0; i < 50; i++) {
    char name[kPathSize];
    ASSERT_EQ(1, MakeTempName(base.c_str(), ".~cx", name));
    EXPECT_TRUE(names.insert(name).second) << name;
    EXPECT_EQ(1, FileExists(name));
    EXPECT_EQ(0, strncmp(name, base.c_str(), base.size()));
    EXPECT_STREQ(".~cx", name + strlen(name) - 4);
  }
}

TEST(FileUtils, MakeTempNameDoesNotFollowAPlantedLink) {
  TempDir dir;
  TempDir victimDir;
  std::string victim = victimDir / "victim";
  WriteText(victim, "keep");
  // Links planted on every name a 15-bit counter can make ("0.~cx" .. "32767.~cx") neither
  // stop the choice nor are followed: the name is drawn from the system's random source.
  for (int n = 0; n < 32768; n++)
    symlink(victim.c_str(), (dir.path() / (std::to_string(n) + ".~cx")).c_str());
  char name[kPathSize];
  FileHandle h = kInvalidFile;
  ASSERT_EQ(1, MakeTempName((dir.Inner() + "\\").c_str(), ".~cx", name, &h));
  EXPECT_EQ(16u + 4u, strlen(FileNamePointer(name))) << name;
  EXPECT_EQ(3, FileWrite("new", 3, h));
  FileClose(h);
  EXPECT_EQ(kAttrArchive, FileGetAttributes(name));  // a file of its own, not a link
  EXPECT_EQ("keep", ReadText(victim));
}

TEST(FileUtils, DosTimeIsAppliedAsLocalTime) {
  TempDir dir;
  FileHandle h;
  ASSERT_EQ(1, CreateOutputFile(&h, dir.Inner("t").c_str()));
  // 2021-06-15 13:45:30 local time.
  uint16_t date = (uint16_t)((2021 - 1980) << 9 | 6 << 5 | 15);
  uint16_t time = (uint16_t)(13 << 11 | 45 << 5 | 30 / 2);
  EXPECT_EQ(0u, SetTimeFromDos(h, date, time));
  FileClose(h);
  struct stat st;
  ASSERT_EQ(0, stat((dir / "t").c_str(), &st));
  // Local times are reckoned with today's offset from UTC, as the Windows conversion does.
  struct tm want = {};
  want.tm_year = 2021 - 1900, want.tm_mon = 5, want.tm_mday = 15;
  want.tm_hour = 13, want.tm_min = 45, want.tm_sec = 30;
  time_t now = ::time(nullptr);
  struct tm nowLocal;
  localtime_r(&now, &nowLocal);
  EXPECT_EQ(timegm(&want) - nowLocal.tm_gmtoff, st.st_mtime);
}

}  // namespace
