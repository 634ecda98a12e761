// The names orx a and orx sfx store: a name that cannot be stored is an error (or left out when
// asked), never moved elsewhere in the archive; one name is never stored for two files; names
// that differ only in case are warned about; entry comments go through the same folder walk.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <string>

#include "archive/block_format.h"
#include "tests/cli/tree_fixture.h"

namespace {

class StoredNames : public TreeCliTest {};

// A folder name of n characters.
std::string Long(size_t n, char c) { return std::string(n, c); }

// Nested folders of names of each characters, enough of them (at least levels) that the names
// together exceed the stored-name limit.
std::string NestedFolders(size_t each, size_t levels) {
  levels = std::max(levels, kMaxNameLength / (each + 1) + 1);
  std::string path = "deep";
  for (size_t i = 0; i < levels; i++) path += "/" + Long(each, (char)('a' + i % 26));
  return path;
}

TEST_F(StoredNames, ANameThatCannotBeStoredIsAnErrorOrLeftOutWhole) {
  struct Case {
    std::string what, bad;  // the folder whose name cannot be stored, below top/
    std::string reason;
  } cases[] = {
      {"characters outside code page 1252", "top/\xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82",
       "code page 1252 cannot hold"},
      {"a path longer than the limit", "top/" + NestedFolders(200, 1), "more than the"},
      {"a tree of 60 levels", "top/" + NestedFolders(kMaxNameLength / 60 + 1, 60), "more than the"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove_all(Path("top"));
    Put("top/keep.txt", "kept");
    Put(c.bad + "/readme.txt", "inside");
    Put(c.bad + "/inner/more.txt", "deeper");
    Outcome fail = Orx("a -m0 u.orx top");
    EXPECT_EQ(fail.code, 5) << fail.err;
    // The message names the path on disk and the reason; nothing is written.
    EXPECT_NE(fail.err.find("cannot store top/"), std::string::npos) << fail.err;
    EXPECT_NE(fail.err.find(c.reason), std::string::npos) << fail.err;
    EXPECT_FALSE(Exists("u.orx"));
    EXPECT_TRUE(Temporaries().empty());

    // Asked to, orx a leaves the folder out with everything in it; its files do not turn up
    // under the parent or at the top.
    Outcome skip = Orx("a -m0 --skip-unstorable u.orx top");
    ASSERT_EQ(skip.code, 0) << skip.err;
    EXPECT_NE(skip.err.find("warning: left out top/"), std::string::npos) << skip.err;
    EXPECT_NE(skip.err.find("and everything in it"), std::string::npos) << skip.err;
    Outcome list = Orx("l u.orx");
    ASSERT_EQ(list.code, 0) << list.err;
    EXPECT_TRUE(Lists(list.out, "top\\keep.txt")) << list.out;
    EXPECT_EQ(list.out.find("readme.txt"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("more.txt"), std::string::npos) << list.out;
    EXPECT_EQ(list.out.find("inner"), std::string::npos) << list.out;
    EXPECT_NE(list.out.find(" 1 file, "), std::string::npos) << list.out;
    remove(Path("u.orx").c_str());
  }
}

TEST_F(StoredNames, AFileWhoseNameCannotBeStoredIsNamed) {
  Put("t/caf\xC3\xA9.txt", "1252 has it");
  Put("t/\xE2\x82\xAC.txt", "1252 has the euro sign");
  Put("t/\xE2\x88\x9E.txt", "1252 lacks infinity");
  Outcome fail = Orx("a t.orx t");
  EXPECT_EQ(fail.code, 5);
  EXPECT_NE(fail.err.find("cannot store t/\xE2\x88\x9E.txt"), std::string::npos) << fail.err;
  Outcome skip = Orx("a --skip-unstorable t.orx t");
  ASSERT_EQ(skip.code, 0) << skip.err;
  EXPECT_NE(skip.err.find("left out t/\xE2\x88\x9E.txt:"), std::string::npos) << skip.err;
  EXPECT_EQ(skip.err.find("everything in it"), std::string::npos) << skip.err;
  Outcome list = Orx("l t.orx");
  EXPECT_TRUE(Lists(list.out, "t\\caf\xC3\xA9.txt")) << list.out;
  EXPECT_TRUE(Lists(list.out, "t\\\xE2\x82\xAC.txt")) << list.out;
  EXPECT_NE(list.out.find("2 files, 1 folder"), std::string::npos) << list.out;
}

TEST_F(StoredNames, OneNameIsNeverStoredForTwoFiles) {
  Put("A/readme.txt", "from A");
  Put("B/readme.txt", "from B");
  Put("w/A/readme.txt", "from w/A");
  struct Case {
    std::string args;
    std::string first, second;  // the two sources the message names
  } cases[] = {
      // Both folders' contents go to the top of a self-extractor.
      {"sfx --stub stub.elf s.sfx A B", "A/readme.txt", "B/readme.txt"},
      // Not in a row: another entry between the two.
      {"sfx --stub stub.elf s.sfx A w B", "A/readme.txt", "B/readme.txt"},
      // Two folders stored as A (the second given as ../A from w).
      {"a -C w r.orx A ../A", "w/A/readme.txt", "w/../A/readme.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = Orx(c.args);
    EXPECT_EQ(r.code, 5) << r.err;
    EXPECT_NE(r.err.find("two entries would be stored as"), std::string::npos) << r.err;
    EXPECT_NE(r.err.find(c.first + " and " + c.second), std::string::npos) << r.err;
    EXPECT_FALSE(Exists("s.sfx"));
    EXPECT_FALSE(Exists("r.orx"));
  }
  // The same file reached twice under one name is stored once, and folders of one name merge.
  Outcome same = Orx("a -m0 r.orx A A/readme.txt A");
  ASSERT_EQ(same.code, 0) << same.err;
  EXPECT_NE(same.out.find("1 file, 1 folder"), std::string::npos) << same.out;
  Put("C/sub/c.txt", "c");
  Put("D/sub/d.txt", "d");
  Outcome merged = Orx("sfx --stub stub.elf -q m.sfx C D");
  ASSERT_EQ(merged.code, 0) << merged.err;
  Outcome list = Orx("l m.sfx");
  EXPECT_NE(list.out.find("2 files, 1 folder"), std::string::npos) << list.out;
}

TEST_F(StoredNames, NamesThatDifferOnlyInCaseAreWarnedAboutAndRefusedForWindows) {
  Put("d/xt_CONNMARK.h", "upper");
  Put("d/xt_connmark.h", "lower");
  Put("d/\xC3\x89t\xC3\xA9.txt", "E acute");  // Ete / ete with accents, Latin-1 letters
  Put("d/\xC3\xA9t\xC3\xA9.txt", "e acute");
  Put("d/other.h", "no clash");
  Outcome add = Orx("a -q c.orx d");
  ASSERT_EQ(add.code, 0) << add.err;
  EXPECT_NE(add.err.find("d\\xt_CONNMARK.h and d\\xt_connmark.h differ only in case"), std::string::npos)
      << add.err;
  EXPECT_NE(add.err.find("d\\\xC3\x89t\xC3\xA9.txt and d\\\xC3\xA9t\xC3\xA9.txt differ only in case"),
            std::string::npos)
      << add.err;
  EXPECT_EQ(add.err.find("other.h"), std::string::npos) << add.err;

  Outcome linux = Orx("sfx --stub stub.elf -q l.sfx d");
  EXPECT_EQ(linux.code, 0) << linux.err;
  EXPECT_NE(linux.err.find("differ only in case"), std::string::npos) << linux.err;
  // A Windows stub: refused unless asked to go on. (Only the stub's marker is looked at, so a
  // stand-in with a Windows marker does for the real stub.)
  std::string fakeStub = StandInStub(kStubKindWindows);
  Put("win-stub.exe", fakeStub);
  Outcome refused = Orx("sfx --stub win-stub.exe w.exe d");
  EXPECT_EQ(refused.code, 2) << refused.err;
  EXPECT_NE(refused.err.find("--allow-case-clash"), std::string::npos) << refused.err;
  EXPECT_FALSE(Exists("w.exe"));
  Outcome allowed = Orx("sfx --stub win-stub.exe --allow-case-clash -q w.exe d");
  EXPECT_EQ(allowed.code, 0) << allowed.err;
  EXPECT_TRUE(Exists("w.exe"));
  // The same for an archive made before.
  Outcome wrapped = Orx("sfx --stub win-stub.exe --archive c.orx w2.exe");
  EXPECT_EQ(wrapped.code, 2) << wrapped.err;
  EXPECT_NE(wrapped.err.find("d\\xt_CONNMARK.h and d\\xt_connmark.h differ only in case"), std::string::npos)
      << wrapped.err;
  EXPECT_FALSE(Exists("w2.exe"));
  EXPECT_EQ(Orx("sfx -q --stub win-stub.exe --allow-case-clash --archive c.orx w2.exe").code, 0);
}

TEST_F(StoredNames, EntryCommentsGoThroughTheOneFolderWalk) {
  Put("d/.dot", "hidden by its name");
  Put("d/plain.txt", "plain");
  ASSERT_EQ(mkfifo(Path("d/pipe").c_str(), 0644), 0);
  Outcome add = Orx("a -m0 --entry-comment=d/.dot=about-dot --entry-comment=d=about-folder c.orx d");
  ASSERT_EQ(add.code, 0) << add.err;  // the FIFO is passed over, as without comments
  Outcome json = Orx("l --json c.orx");
  ASSERT_EQ(json.code, 0) << json.err;
  EXPECT_EQ(json.out.find("pipe"), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"comment\":\"about-dot\""), std::string::npos) << json.out;
  EXPECT_NE(json.out.find("\"comment\":\"about-folder\""), std::string::npos) << json.out;
  Outcome list = Orx("l c.orx");
  // The dot-file keeps its Hidden attribute with its comment.
  EXPECT_NE(list.out.find("..H.A          18          18  100%"), std::string::npos) << list.out;
  // Byte for byte the archive without comments, but for the comment blocks and flags: the same
  // entries in the same order.
  Outcome plain = Orx("a -m0 p.orx d");
  ASSERT_EQ(plain.code, 0);
  Outcome plainList = Orx("l p.orx");
  auto body = [](const std::string& l) { return l.substr(l.find("----")); };
  EXPECT_EQ(body(plainList.out), body(list.out.substr(0, list.out.find("\nComment"))));
}

}  // namespace
