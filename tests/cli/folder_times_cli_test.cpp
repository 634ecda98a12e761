// Folder times: stored by orx a, shown by orx l, set by orx x once the folder's contents are
// written; archives whose folder headers carry no time read as before.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <string>

#include "archive/block_format.h"
#include "tests/cli/tree_fixture.h"
#include "writer/archive_writer.h"

namespace {

class FolderTimesCli : public TreeCliTest {
 protected:
  // A local time as seconds.
  static time_t Local(int year, int month, int day, int hour, int minute, int second) {
    struct tm tm = {};
    tm.tm_year = year - 1900;
    tm.tm_mon = month - 1;
    tm.tm_mday = day;
    tm.tm_hour = hour;
    tm.tm_min = minute;
    tm.tm_sec = second;
    tm.tm_isdst = -1;
    return mktime(&tm);
  }
  void SetTime(const std::string& name, time_t t) {
    struct utimbuf times = {t, t};
    ASSERT_EQ(utime(Path(name).c_str(), &times), 0);
  }
  time_t TimeOf(const std::string& name) {
    struct stat st;
    return stat(Path(name).c_str(), &st) == 0 ? st.st_mtime : -1;
  }
};

TEST_F(FolderTimesCli, FolderTimesAreStoredListedAndSetAfterTheContents) {
  Put("top/mid/low/file.txt", "in the deepest folder");
  Put("top/mid/other.txt", "in the middle");
  Put("top/empty/.keep", "");
  struct Folder {
    std::string name;
    time_t time;
    std::string listed;
  } folders[] = {
      {"top", Local(2001, 2, 3, 4, 5, 6), "2001-02-03 04:05:06 top\n"},
      {"top/mid", Local(2010, 11, 12, 13, 14, 16), "2010-11-12 13:14:16 top\\mid\n"},
      {"top/mid/low", Local(1999, 12, 31, 23, 59, 58), "1999-12-31 23:59:58 top\\mid\\low\n"},
      {"top/empty", Local(2020, 6, 7, 8, 9, 10), "2020-06-07 08:09:10 top\\empty\n"},
  };
  for (const Folder& f : folders) SetTime(f.name, f.time);
  for (const char* method : {"-m0", "-m5", "-s"}) {
    SCOPED_TRACE(method);
    ASSERT_EQ(Orx(std::string("a -q -N ") + method + " t.orx top").code, 0);
    Outcome list = Orx("l t.orx");
    for (const Folder& f : folders) EXPECT_NE(list.out.find(f.listed), std::string::npos) << list.out;
    std::filesystem::remove_all(Path("out"));
    Outcome x = Orx("x -q t.orx out");
    ASSERT_EQ(x.code, 0) << x.err;
    for (const Folder& f : folders) EXPECT_EQ(TimeOf("out/" + f.name), f.time) << f.name;
    EXPECT_EQ(Slurp("out/top/mid/low/file.txt"), "in the deepest folder");
  }
}

// A folder header without the time (as earlier writers made them) lists without a date and
// extracts; one with it reads the same name and attributes.
TEST_F(FolderTimesCli, FolderHeadersWithAndWithoutTheTimeRead) {
  for (uint32_t dos : {0u, 0x5A210000u}) {
    SCOPED_TRACE(dos);
    std::string path = Path("h.orx");
    {
      ArchiveWriter w(path, WriterOptions{});
      DirEntryInput d;
      d.name = "folder";
      d.attributes = 0x10 | 0x01;
      d.dosDateTime = dos;
      w.AddDirectory(d);
      FileEntryInput f;
      f.name = "folder/a.txt";
      f.data = {'a'};
      f.dosDateTime = 0x5A210000u;
      w.AddFile(f);
      w.Finish();
    }
    std::string bytes = Slurp("h.orx");
    size_t header = bytes.find("folder") - kOffDirName;
    EXPECT_EQ((uint8_t)bytes[header + kOffType], kBlockDir);
    EXPECT_EQ(LoadLe16((const uint8_t*)bytes.data() + header + kOffHeaderSize),
              kDirHeaderFixed + 6 + (dos ? kDirTimeSize : 0));
    Outcome json = Orx("l --json h.orx");
    ASSERT_EQ(json.code, 0) << json.err;
    // The folder's line (read-only folder: attribute bits 17).
    EXPECT_NE(json.out.find(dos ? "\"attributeBits\":17,\"modified\":\"2025-01-01T00:00:00\""
                                : "\"attributeBits\":17,\"modified\":null"),
              std::string::npos)
        << json.out;
    std::filesystem::remove_all(Path("out"));
    Outcome x = Orx("x -q h.orx out");
    EXPECT_EQ(x.code, 0) << x.err;
    EXPECT_EQ(Slurp("out/folder/a.txt"), "a");
    chmod(Path("out/folder").c_str(), 0755);
  }
}

}  // namespace
