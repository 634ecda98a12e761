// The orx command as a user runs it: output and exit code of the built binary.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <utime.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "tests/support/orx_cli.h"

namespace {

// Inputs are built in dir_, the binary is run through Orx, and its output, messages and exit code
// are compared. Files made by Put carry the fixed time; a folder gets it only when a test calls
// SetFixedTime on it.
class OrxCli : public OrxCliTest {
 protected:
  // The stream is a temporary, closed at the end of its statement, so no later write can move the
  // time set next. It creates no folders: one named in the path must exist already.
  void Put(const std::string& name, const std::string& data) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << data;
    SetFixedTime(name);
  }
  void SetFixedTime(const std::string& name) {
    // A fixed time, so the listing can be compared as text: 2024-06-01 12:34:56 local.
    struct tm tm = {};
    // tm_year counts from 1900 and tm_mon from zero, so 124 and 5 give June 2024.
    tm.tm_year = 124;
    tm.tm_mon = 5;
    tm.tm_mday = 1;
    tm.tm_hour = 12;
    tm.tm_min = 34;
    // An even second survives a DOS time, which counts in steps of two.
    tm.tm_sec = 56;
    // With -1 mktime works out daylight saving itself, so the local hour stays 12 in whatever zone
    // the test runs.
    tm.tm_isdst = -1;
    struct utimbuf t = {mktime(&tm), mktime(&tm)};
    utime((dir_ + "/" + name).c_str(), &t);
  }
  // ASSERT_EQ leaves only this helper on failure, not the test that called it. A name can be made
  // once, as mkdir fails on an existing folder.
  void MakeDir(const std::string& name) { ASSERT_EQ(mkdir((dir_ + "/" + name).c_str(), 0755), 0); }
};

TEST_F(OrxCli, CreateAndListStored) {
  MakeDir("src");
  Put("src/a.txt", "hello\n");
  Put("src/b.bin", std::string(1000, 'b'));
  // This has to follow both Puts, because creating a file in a folder renews the folder's own
  // time.
  SetFixedTime("src");  // folders keep their times too
  Outcome add = Orx("a -m0 -c 'first line' t.orx src");
  ASSERT_EQ(add.code, 0) << add.err;
  EXPECT_EQ(add.out, "Created t.orx: 2 files, 1 folder, 1006 bytes packed into 1006\n");
  Outcome list = Orx("l t.orx");
  ASSERT_EQ(list.code, 0) << list.err;
  // The folder's zero size gives a ratio of 0%, and it is counted apart from the files: 6 + 1000 =
  // 1006 bytes in 2 files.
  EXPECT_EQ(list.out,
            "Archive: t.orx\n"
            "\n"
            "Attr          Size      Packed Ratio Date       Time     Name\n"
            "----- ----------- ----------- ----- ---------- -------- ----\n"
            "D....           0           0    0% 2024-06-01 12:34:56 src\n"
            "....A           6           6  100% 2024-06-01 12:34:56 src\\a.txt\n"
            "....A        1000        1000  100% 2024-06-01 12:34:56 src\\b.bin\n"
            "----- ----------- ----------- ----- ---------- -------- ----\n"
            "             1006        1006  100%                     2 files, 1 folder\n"
            "\n"
            "Comment:\n"
            "first line\n");
  EXPECT_EQ(list.err, "");
  // Masks select entries.
  Outcome masked = Orx("l t.orx '*.TXT'");
  EXPECT_EQ(masked.code, 0);
  // The mask matches although its case differs and it does not name the folder.
  EXPECT_NE(masked.out.find("src\\a.txt"), std::string::npos);
  EXPECT_EQ(masked.out.find("src\\b.bin"), std::string::npos);
}

TEST_F(OrxCli, VolumesListAsOneArchive) {
  Put("big.bin", std::string(50000, 'x'));
  Put("z.txt", "z");
  // Three volumes of 16384 bytes hold at most 49152, less than the 50000 stored bytes, so a fourth
  // is needed even before headers are counted.
  Outcome add = Orx("a -m0 -v 16k v.orx big.bin z.txt");
  ASSERT_EQ(add.code, 0) << add.err;
  EXPECT_NE(add.out.find("in 4 volumes"), std::string::npos) << add.out;
  // The first volume keeps the .orx name and numbering starts at 001 with the second, so four
  // volumes end at v.003.
  for (const char* v : {"v.orx", "v.001", "v.002", "v.003"}) {
    struct stat st;
    ASSERT_EQ(stat((dir_ + "/" + v).c_str(), &st), 0) << v;
    EXPECT_LE(st.st_size, 16384) << v;
  }
  Outcome json = Orx("l --json v.orx");
  ASSERT_EQ(json.code, 0) << json.err;
  // One entry for the split file, with the packed sizes of its four parts summed.
  EXPECT_NE(json.out.find("{\"name\":\"big.bin\",\"directory\":false,\"size\":50000,\"packed\":50000,"),
            std::string::npos)
      << json.out;
  // The split file counts once: 50000 bytes plus the single byte of z.txt.
  EXPECT_NE(json.out.find("\"totals\":{\"files\":2,\"directories\":0,\"size\":50001,\"packed\":50001,"),
            std::string::npos)
      << json.out;
  Outcome info = Orx("i v.orx");
  EXPECT_EQ(info.code, 0);
  EXPECT_NE(info.out.find("Multi-volume:      yes"), std::string::npos);
  EXPECT_NE(info.out.find("Files:             2"), std::string::npos);
  // Without the last volume the listing ends early, and says so: exit code 8.
  remove((dir_ + "/v.003").c_str());
  Outcome cut = Orx("l --json v.orx");
  EXPECT_EQ(cut.code, 8);
  // z.txt was added after big.bin, whose last part is in the fourth volume, so its entry went with
  // that volume.
  EXPECT_EQ(cut.out.find("z.txt"), std::string::npos);
  EXPECT_EQ(cut.err, "orx: v.003 is missing: the list ends with the entries of the 3 volumes in "
                     "front of it\n");
}

TEST_F(OrxCli, InfoOfAnArchiveWithoutFiles) {
  MakeDir("empty");
  ASSERT_EQ(Orx("a e.orx empty").code, 0);
  Outcome info = Orx("i --json e.orx");
  ASSERT_EQ(info.code, 0) << info.err;
  EXPECT_NE(info.out.find("\"version\":\"1.1\""), std::string::npos) << info.out;
  EXPECT_NE(info.out.find("\"files\":0"), std::string::npos);
  // The sizes add up to zero here, and the ratio must still come out as a plain number.
  EXPECT_NE(info.out.find("\"ratio\":0"), std::string::npos);
  EXPECT_NE(info.out.find("\"infoCode\":3"), std::string::npos);
}

TEST_F(OrxCli, CompressedSolidAndEncodings) {
  std::string text;
  // Only 50 different rows repeat, and both files get the same text, which gives the solid
  // compressor plenty to match.
  for (int i = 0; i < 3000; i++) text += "row " + std::to_string(i % 50) + "\n";
  Put("t1.txt", text);
  Put("t2.txt", text);
  Put("caf\xC3\xA9.txt", "x");
  // A hex escape takes in every hex digit that follows it, so text after one must not begin with
  // 0-9 or a-f unless the literal is split.
  Outcome add = Orx("a -m5 -s --oem-names --comment-encoding=utf16 -c 'd\xC3\xA9j\xC3\xA0' "
                "--entry-comment=t1.txt=note c.orx t1.txt t2.txt 'caf\xC3\xA9.txt'");
  ASSERT_EQ(add.code, 0) << add.err;
  Outcome json = Orx("l --json c.orx");
  ASSERT_EQ(json.code, 0) << json.err;
  // The JSON gives UTF-8 whatever encoding the comment and names were stored in.
  EXPECT_NE(json.out.find("\"comment\":\"d\xC3\xA9j\xC3\xA0\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"name\":\"caf\xC3\xA9.txt\""), std::string::npos);
  EXPECT_NE(json.out.find("\"comment\":\"note\""), std::string::npos);
  EXPECT_NE(json.out.find("\"method\":4"), std::string::npos);
  Outcome info = Orx("i c.orx");
  EXPECT_NE(info.out.find("Solid:             yes"), std::string::npos);
  EXPECT_NE(info.out.find("File comments:     yes"), std::string::npos);
}

TEST_F(OrxCli, ErrorsGiveTheirMessageAndExitCode) {
  Put("junk.bin", std::string(4000, 'j'));
  Put("a.txt", "aaaa");
  ASSERT_EQ(Orx("a d.orx a.txt").code, 0);
  // Cut the archive inside the entry's data: the listing shows nothing it cannot trust.
  std::string whole = Slurp(dir_ + "/d.orx");
  std::ofstream(dir_ + "/cut.orx", std::ios::binary) << whole.substr(0, whole.size() - 10);

  // The cases tell apart bad usage (2), a path that cannot be opened or found (5), a file that is
  // no archive (8) and a damaged one (4).
  struct Case {
    std::string args;
    int code;
    std::string err;
  } cases[] = {
      {"l junk.bin", 8, "orx: This file does not seem to be a valid archive.\n"},
      {"i junk.bin", 8, "orx: This file does not seem to be a valid archive.\n"},
      {"l missing.orx", 5, "orx: cannot open missing.orx: No such file or directory\n"},
      {"l cut.orx", 4,
       "orx: the archive ends without its end block: it was cut short, and entries may be "
       "missing\norx: This archive contains invalid data.\n"},
      {"a", 2, "orx a: orx a needs an archive and at least one path\n(orx a --help lists the options)\n"},
      {"a -m9 x.orx a.txt", 2, "orx a: methods are 0 to 5\n(orx a --help lists the options)\n"},
      {"a -v 12q x.orx a.txt", 2, "orx a: bad volume size: 12q\n(orx a --help lists the options)\n"},
      {"a x.orx nothing-here", 5, "orx a: cannot find nothing-here\n"},
      {"l --bogus d.orx", 2, "orx l: unknown option --bogus\n(orx l --help lists the options)\n"},
      {"zz", 2, ""},
  };
  for (const Case& c : cases) {
    Outcome r = Orx(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    // An empty err means that only the exit code is checked, as for the unknown command zz.
    if (!c.err.empty()) {
      EXPECT_EQ(r.err, c.err) << c.args;
    }
  }
  // A failed creation leaves no archive behind.
  struct stat st;
  // One check after the loop serves the three cases that name x.orx as their output.
  EXPECT_NE(stat((dir_ + "/x.orx").c_str(), &st), 0);
}

TEST_F(OrxCli, HelpExplainsEveryOption) {
  Outcome top = Orx("--help");
  EXPECT_EQ(top.code, 0);
  for (const char* cmd : {"a ", "l ", "i "}) EXPECT_NE(top.out.find(std::string("  ") + cmd), std::string::npos);
  Outcome add = Orx("a --help");
  EXPECT_EQ(add.code, 0);
  // The equals sign in "--comment=" matters: without it, --comment-file or --comment-encoding
  // would satisfy the search.
  for (const char* opt : {"-m0", "--method", "--dictionary", "--solid", "--volume-size", "--comment=",
                          "--comment-file", "--entry-comment", "--comment-encoding", "--oem-names",
                          "--large", "--recovery", "--directory", "--quiet"})
    EXPECT_NE(add.out.find(opt), std::string::npos) << opt;
  EXPECT_NE(Orx("l --help").out.find("--json"), std::string::npos);
  EXPECT_NE(Orx("i -h").out.find("--json"), std::string::npos);
  // Running with no command is a usage error, while asking for help succeeds.
  EXPECT_EQ(Orx("").code, 2);
}

}  // namespace
