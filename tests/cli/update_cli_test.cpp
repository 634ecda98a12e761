// orx a onto an existing archive and orx d: entries are added, replaced and deleted while every
// other entry's bytes are taken over as they were; archives that cannot be changed that way are
// left alone unless a new one is asked for.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/tree_fixture.h"

namespace {

class UpdateCli : public TreeCliTest {
 protected:
  // Text that the LZ coder shrinks, different for each seed.
  static std::string Text(int seed) {
    std::string t;
    for (int i = 0; i < 800; i++) t += "line " + std::to_string((i * seed) % 97) + " of " + std::to_string(seed) + "\n";
    return t;
  }
};

TEST_F(UpdateCli, AddingKeepsOtherEntriesAsTheyWereAndReplacesSameNames) {
  Put("src/keep.txt", Text(3));
  Put("src/change.txt", Text(5));
  ASSERT_EQ(Orx("a -q -m5 -c 'the archive comment' --entry-comment=src/keep.txt=kept a.orx src").code, 0);
  std::string before = Slurp("a.orx");
  Outcome oldJson = Orx("l --json a.orx");
  size_t packedAt = oldJson.out.find("\"packed\":", oldJson.out.find("src\\\\keep.txt"));
  size_t keepPacked = std::stoul(oldJson.out.substr(packedAt + 9));
  // The whole entry: header, comment block (13 bytes + text), packed data.
  std::string keepBytes = before.substr(before.find("src\\keep.txt") - 35, 35 + 12 + 13 + 4 + keepPacked);

  Put("src/change.txt", "now short");
  Put("new.txt", Text(7));
  Outcome add = Orx("a -m1 a.orx src/change.txt new.txt");
  ASSERT_EQ(add.code, 0) << add.err;
  EXPECT_EQ(add.out.substr(0, 14), "Updated a.orx:") << add.out;
  std::string after = Slurp("a.orx");
  // The kept entry's bytes (compressed at -m5, with its comment) are in the new archive as
  // they were, though the new entries are compressed at -m1.
  EXPECT_NE(after.find(keepBytes), std::string::npos);
  Outcome list = Orx("l a.orx");
  ASSERT_EQ(list.code, 0) << list.err;
  EXPECT_TRUE(Lists(list.out, "src\\keep.txt")) << list.out;
  EXPECT_TRUE(Lists(list.out, "new.txt")) << list.out;
  EXPECT_NE(list.out.find("A           9           9  100% "), std::string::npos) << list.out;  // replaced
  EXPECT_NE(list.out.find("3 files, 1 folder"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("Comment:\nthe archive comment"), std::string::npos) << list.out;
  Outcome json = Orx("l --json a.orx");
  EXPECT_NE(json.out.find("\"comment\":\"kept\""), std::string::npos) << json.out;
  Outcome test = Orx("t a.orx");
  EXPECT_EQ(test.code, 0) << test.out << test.err;
  EXPECT_NE(test.out.find("3 entries tested, 0 failed"), std::string::npos) << test.out;
  // And what it holds is what was added.
  Outcome x = Orx("x -y a.orx out");
  ASSERT_EQ(x.code, 0) << x.err;
  EXPECT_EQ(Slurp("out/src/keep.txt"), Text(3));
  EXPECT_EQ(Slurp("out/src/change.txt"), "now short");
  EXPECT_EQ(Slurp("out/new.txt"), Text(7));
}

// A solid archive's entries depend on the ones before them: adding to it writes it whole anew,
// solid again, with what every entry had (attributes, times, comments).
TEST_F(UpdateCli, AddingToASolidArchiveWritesItWhole) {
  Put("s/a.txt", Text(1));
  Put("s/ro/b.txt", Text(2));
  Put("s/.dot", "hidden");
  chmod(Path("s/a.txt").c_str(), 0444);
  chmod(Path("s/ro").c_str(), 0555);
  ASSERT_EQ(Orx("a -q -s -m5 -c 'solid comment' --entry-comment=s/ro/b.txt=about-b x.orx s").code, 0);
  std::string oldList = Orx("l x.orx").out;
  chmod(Path("s/ro").c_str(), 0755);
  Put("s/a2.txt", Text(3));
  Put("n.txt", Text(4));
  Outcome add = Orx("a -m3 x.orx n.txt s/a2.txt");
  ASSERT_EQ(add.code, 0) << add.err;
  EXPECT_EQ(add.out.substr(0, 14), "Updated x.orx:") << add.out;
  Outcome list = Orx("l x.orx");
  // The old entries keep attributes, sizes, times and names (their packed sizes change: they
  // are compressed anew), in their order, and the new ones follow.
  auto entryLines = [](const std::string& listing) {
    std::string lines;
    size_t p = listing.find("----\n") + 5;
    for (size_t e; (e = listing.find('\n', p)) != std::string::npos && listing.compare(p, 5, "-----"); p = e + 1)
      lines += listing.substr(p, 17) + listing.substr(p + 35, e - p - 35) + "\n";
    return lines;
  };
  std::string oldLines = entryLines(oldList);
  EXPECT_EQ(entryLines(list.out).substr(0, oldLines.size()), oldLines) << list.out;
  for (const char* attr : {"..H.A", ".R..A", "DR..."}) EXPECT_NE(oldLines.find(attr), std::string::npos) << attr;
  EXPECT_TRUE(Lists(list.out, "n.txt")) << list.out;
  EXPECT_TRUE(Lists(list.out, "s\\a2.txt")) << list.out;
  EXPECT_NE(list.out.find("Comment:\nsolid comment"), std::string::npos) << list.out;
  EXPECT_NE(Orx("l --json x.orx").out.find("\"comment\":\"about-b\""), std::string::npos);
  EXPECT_NE(Orx("i x.orx").out.find("Solid:             yes"), std::string::npos);
  Outcome test = Orx("t x.orx");
  EXPECT_EQ(test.code, 0) << test.out;
  EXPECT_NE(test.out.find("5 entries tested, 0 failed"), std::string::npos) << test.out;
  Outcome x = Orx("x -y x.orx out");
  ASSERT_EQ(x.code, 0) << x.err;
  EXPECT_EQ(Slurp("out/s/ro/b.txt"), Text(2));
  EXPECT_EQ(Slurp("out/n.txt"), Text(4));
  // The folder the old files were extracted to is gone.
  EXPECT_TRUE(Temporaries().empty());
  chmod(Path("out/s/ro").c_str(), 0755);
  // orx d does not take entries out of a solid archive.
  std::string before = Slurp("x.orx");
  EXPECT_EQ(Orx("d x.orx n.txt").code, 2);
  EXPECT_EQ(Slurp("x.orx"), before);
}

TEST_F(UpdateCli, EncryptedEntriesKeepTheirEncryption) {
  Put("secret.txt", Text(11));
  Put("open.txt", Text(13));
  ASSERT_EQ(Orx("a -q -psecret e.orx secret.txt").code, 0);
  ASSERT_EQ(Orx("a -q e.orx open.txt").code, 0);
  Outcome list = Orx("l e.orx");
  EXPECT_NE(list.out.find(" secret.txt *\n"), std::string::npos) << list.out;
  EXPECT_TRUE(Lists(list.out, "open.txt")) << list.out;
  Outcome test = Orx("t -psecret e.orx");
  EXPECT_EQ(test.code, 0) << test.out << test.err;
  EXPECT_NE(test.out.find("2 entries tested, 0 failed"), std::string::npos) << test.out;
  Outcome info = Orx("i e.orx");
  EXPECT_NE(info.out.find("Encrypted"), std::string::npos) << info.out;
}

TEST_F(UpdateCli, ArchivesThatCannotBeAddedToAreLeftAloneUnlessANewOneIsAsked) {
  Put("a.txt", Text(1));
  Put("b.txt", Text(2));
  Put("plain.txt", "not an archive");
  ASSERT_EQ(Orx("keygen signer").code, 0);
  ASSERT_EQ(Orx("cert --root '" ORX_SOURCE_DIR "/tests/keys/test-root.key' --name N signer.pub").code, 0);
  struct Case {
    std::string make;  // the command that makes the existing file
    std::string file;
    std::string reason;
  } cases[] = {
      {"a -q -s -pkey s.orx a.txt", "s.orx", "is solid and has encrypted entries"},
      {"sfx -q --stub stub.elf x.sfx a.txt", "x.sfx", "is a self-extractor"},
      {"a -q --sign signer.key --cert signer.cert g.orx a.txt", "g.orx", "is signed; a changed archive would no longer verify"},
      {"a -q -m0 -v 4k v.orx a.txt", "v.orx", "multi-volume set"},
      {"a -q -hpdir h.orx a.txt", "h.orx", "encrypted directory"},
      {"", "plain.txt", "is not an ORX archive"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (!c.make.empty()) {
      ASSERT_EQ(Orx(c.make).code, 0) << c.make;
    }
    std::string before = Slurp(c.file);
    Outcome add = Orx("a " + c.file + " b.txt");
    EXPECT_EQ(add.code, 2) << add.err;
    EXPECT_NE(add.err.find(c.reason), std::string::npos) << add.err;
    EXPECT_EQ(Slurp(c.file), before);
    Outcome del = Orx("d " + c.file + " a.txt");
    EXPECT_EQ(del.code, 2) << del.err;
    EXPECT_EQ(Slurp(c.file), before);
    // -N: a new archive in its place.
    Outcome fresh = Orx("a -q -N " + c.file + " b.txt");
    ASSERT_EQ(fresh.code, 0) << fresh.err;
    Outcome list = Orx("l " + c.file);
    EXPECT_TRUE(Lists(list.out, "b.txt")) << list.out;
    EXPECT_EQ(list.out.find("a.txt"), std::string::npos) << list.out;
  }
  // The later volumes of the set that -N replaced are gone with it.
  EXPECT_FALSE(Exists("v.001"));
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(UpdateCli, DeleteTakesOutMatchingEntriesAndFoldersWithTheirContents) {
  Put("t/a.txt", Text(1));
  Put("t/b.bin", Text(2));
  Put("t/sub/c.txt", Text(3));
  Put("t/sub/deeper/d.bin", Text(4));
  Put("t/other/e.bin", Text(5));
  ASSERT_EQ(Orx("a -q -m3 -c 'note' d.orx t").code, 0);
  std::string before = Slurp("d.orx");
  std::string eBytes = before.substr(before.find("t\\other\\e.bin") - 35);
  struct Case {
    std::string masks;
    int code;
    std::vector<std::string> left;
  } cases[] = {
      {"'*.txt'", 0, {"t", "t\\b.bin", "t\\other", "t\\other\\e.bin", "t\\sub", "t\\sub\\deeper", "t\\sub\\deeper\\d.bin"}},
      {"t/sub", 0, {"t", "t\\b.bin", "t\\other", "t\\other\\e.bin"}},
      {"'T\\B.BIN'", 0, {"t", "t\\other", "t\\other\\e.bin"}},
      {"nothing.here", 2, {"t", "t\\other", "t\\other\\e.bin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.masks);
    std::string was = Slurp("d.orx");
    Outcome del = Orx("d d.orx " + c.masks);
    EXPECT_EQ(del.code, c.code) << del.err;
    if (c.code != 0) {
      EXPECT_EQ(Slurp("d.orx"), was);
    }
    Outcome json = Orx("l --json d.orx");
    ASSERT_EQ(json.code, 0) << json.err;
    std::vector<std::string> names;
    for (size_t p = json.out.find("\"name\":\""); p != std::string::npos; p = json.out.find("\"name\":\"", p + 1)) {
      size_t end = json.out.find('"', p + 8);
      std::string n = json.out.substr(p + 8, end - p - 8);
      std::string unescaped;
      for (size_t i = 0; i < n.size(); i++) unescaped += n[i] == '\\' ? n[++i] : n[i];
      names.push_back(unescaped);
    }
    EXPECT_EQ(names, c.left);
    Outcome test = Orx("t d.orx");
    EXPECT_EQ(test.code, 0) << test.out;
  }
  // The entry left is the very bytes it was, and the comment stays.
  std::string after = Slurp("d.orx");
  std::string eNow = after.substr(after.find("t\\other\\e.bin") - 35);
  // (Now the last entry, it is followed by the end block, 7 bytes, where another entry was.)
  ASSERT_GT(eNow.size(), 7u);
  EXPECT_EQ(eNow.substr(0, eNow.size() - 7), eBytes.substr(0, eNow.size() - 7));
  EXPECT_NE(Orx("l d.orx").out.find("Comment:\nnote"), std::string::npos);
}

}  // namespace
