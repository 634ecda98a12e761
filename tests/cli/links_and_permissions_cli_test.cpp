// Symbolic links as orx a and orx sfx walk them (one rule for both), and the POSIX permissions
// they record, through every way of writing an archive.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <string>
#include <vector>

#include "tests/cli/tree_fixture.h"

namespace {

class LinksCli : public TreeCliTest {
 protected:
  void Link(const std::string& target, const std::string& name) {
    ASSERT_EQ(symlink(target.c_str(), Path(name).c_str()), 0) << name;
  }
  // tree/ with links of every kind inside it; secret.txt beside it.
  void MakeTree() {
    Put("secret.txt", "not for the archive");
    Put("tree/docs/readme", "read me");
    Put("tree/lib/libx.so.1", "the library");
    Link("libx.so.1", "tree/lib/libx.so");    // a file inside the tree
    Link("docs", "tree/alias");               // a folder inside the tree
    Link("../secret.txt", "tree/outside");    // a file outside it
    Link("/", "tree/root");                   // a folder outside it
    Link("nowhere", "tree/dangling");         // nothing
    Link("..", "tree/docs/up");               // the folder it is in: a loop
    Link("ring2", "tree/ring1");              // links that point at each other
    Link("ring1", "tree/ring2");
    ASSERT_EQ(mkfifo(Path("tree/fifo").c_str(), 0600), 0);
  }
  static size_t Count(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) n++;
    return n;
  }
};

// Links inside a walked folder are followed when they point within the tree given on the
// command line (a library's version link, a folder's second name) and skipped otherwise, one
// line each, the same for orx a and orx sfx; devices and FIFOs are passed over without an error.
TEST_F(LinksCli, LinksInsideTheTreeAreFollowedOthersSkippedOneLineEach) {
  MakeTree();
  struct Command {
    std::string make, list, prefix, base;  // base: the folder the names begin with
  } commands[] = {
      {"a -N t.orx tree", "l t.orx", "orx a: ", "tree\\"},
      {"sfx --stub stub.elf s.sfx tree", "l s.sfx", "orx sfx: ", ""},
  };
  // Each link: the line it gives, and the stored name it makes (or none).
  struct Case {
    std::string line, stored;
  } cases[] = {
      {"followed symbolic link tree/lib/libx.so -> libx.so.1\n", "lib\\libx.so"},
      {"followed symbolic link tree/alias -> docs\n", "alias\\readme"},
      {"warning: skipped symbolic link tree/alias/up -> .. (a loop: it points to a folder it is in)\n", ""},
      {"warning: skipped symbolic link tree/docs/up -> .. (a loop: it points to a folder it is in)\n", ""},
      {"warning: skipped symbolic link tree/outside -> ../secret.txt (it points outside " + dir_ + "/tree)\n", ""},
      {"warning: skipped symbolic link tree/root -> / (it points outside " + dir_ + "/tree)\n", ""},
      {"warning: skipped symbolic link tree/dangling -> nowhere (it points nowhere)\n", ""},
      {"warning: skipped symbolic link tree/ring1 -> ring2 (a loop of links)\n", ""},
      {"warning: skipped symbolic link tree/ring2 -> ring1 (a loop of links)\n", ""},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.make);
    Outcome made = Orx(c.make);
    ASSERT_EQ(made.code, 0) << made.err;
    Outcome list = Orx(c.list);
    ASSERT_EQ(list.code, 0) << list.err;
    for (const Case& k : cases) {
      EXPECT_EQ(Count(made.err, c.prefix + k.line), 1u) << k.line << made.err;
      if (!k.stored.empty()) {
        EXPECT_TRUE(Lists(list.out, c.base + k.stored)) << k.stored << list.out;
      }
    }
    EXPECT_EQ(Count(made.err, "symbolic link"), sizeof cases / sizeof cases[0]) << made.err;
    for (const char* never : {"outside", "root", "dangling", "docs\\up", "fifo"})
      EXPECT_FALSE(Lists(list.out, c.base + never)) << never << list.out;
    EXPECT_EQ(list.out.find("not for the archive"), std::string::npos);
  }
  // What the links point to is stored under their names.
  ASSERT_EQ(Orx("x -q t.orx out").code, 0);
  EXPECT_EQ(Slurp("out/tree/lib/libx.so"), "the library");
  EXPECT_EQ(Slurp("out/tree/alias/readme"), "read me");

  // -q leaves out the lines of links followed; a link skipped is still a warning.
  Outcome quiet = Orx("a -q -N q.orx tree");
  ASSERT_EQ(quiet.code, 0) << quiet.err;
  EXPECT_EQ(Count(quiet.err, "followed"), 0u) << quiet.err;
  EXPECT_EQ(Count(quiet.err, "skipped symbolic link"), 7u) << quiet.err;
}

// A link given on the command line is what the user named: followed, without a line, and the
// tree it names is the one its own links must stay in.
TEST_F(LinksCli, ALinkOnTheCommandLineIsFollowed) {
  MakeTree();
  Link("tree", "named");
  Outcome made = Orx("a t.orx named tree/lib/libx.so");
  ASSERT_EQ(made.code, 0) << made.err;
  EXPECT_EQ(made.err.find("symbolic link named "), std::string::npos) << made.err;
  EXPECT_NE(made.err.find("followed symbolic link named/alias -> docs"), std::string::npos);
  Outcome list = Orx("l t.orx");
  EXPECT_TRUE(Lists(list.out, "named\\docs\\readme")) << list.out;
  EXPECT_TRUE(Lists(list.out, "named\\alias\\readme")) << list.out;
  EXPECT_TRUE(Lists(list.out, "tree\\lib\\libx.so")) << list.out;
}

class PermissionsCli : public TreeCliTest {
 protected:
  mode_t ModeOf(const std::string& name) {
    struct stat st;
    return stat(Path(name).c_str(), &st) == 0 ? st.st_mode & 07777 : 0xFFFF;
  }
};

// Every way of writing an archive keeps the permissions: compressed, solid, encrypted data and
// directory, files split across volumes, a solid archive rewritten whole by orx a (whose files
// are extracted on the way, a write-only one among them), orx sfx.
TEST_F(PermissionsCli, EveryWayOfWritingKeepsThePermissions) {
  mode_t old = umask(022);
  Put("p/app/bin/helper", std::string(70000, 'h'));  // split by -v 30k
  Put("p/app/secret", "key");
  Put("p/app/drop", "write only");
  Put("p/app/ro/inside", "in a read-only folder");
  chmod(Path("p/app/bin/helper").c_str(), 0755);
  chmod(Path("p/app/secret").c_str(), 0600);
  chmod(Path("p/app/drop").c_str(), 0200);
  chmod(Path("p/app/ro").c_str(), 0555);
  Put("more/new", "added later");
  struct Case {
    std::string make, extract;
  } cases[] = {
      {"a -N -m0 t.orx -C p app", "x -q t.orx out"},
      {"a -N -m5 t.orx -C p app", "x -q t.orx out"},
      {"a -N -s t.orx -C p app", "x -q t.orx out"},
      {"a -N -pPW -hpHPW t.orx -C p app", "x -q -pPW -hpHPW t.orx out"},
      {"a -N -v 30k t.orx -C p app", "x -q t.orx out"},
      {"sfx --stub stub.elf t.sfx p", "x -q t.sfx out"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.make);
    Outcome made = Orx(c.make);
    ASSERT_EQ(made.code, 0) << made.err;
    if (c.make.find(" -s ") != std::string::npos) {
      Outcome added = Orx("a -q t.orx -C more new");  // the solid archive is written anew
      ASSERT_EQ(added.code, 0) << added.err;
    }
    system(("chmod -R u+rwx '" + Path("out") + "' 2>/dev/null; rm -rf '" + Path("out") + "'").c_str());
    Outcome x = Orx(c.extract);
    ASSERT_EQ(x.code, 0) << x.out << x.err;
    EXPECT_EQ(ModeOf("out/app/bin/helper"), 0755u);
    EXPECT_EQ(ModeOf("out/app/secret"), 0600u);
    EXPECT_EQ(ModeOf("out/app/drop"), 0200u);
    EXPECT_EQ(ModeOf("out/app/ro"), 0555u);
    EXPECT_EQ(Slurp("out/app/ro/inside"), "in a read-only folder");
    EXPECT_EQ(Slurp("out/app/bin/helper").size(), 70000u);
  }
  system(("chmod -R u+rwx '" + Path("out") + "' '" + Path("p") + "'").c_str());
  umask(old);
}

// A folder entry that --base turns into the target folder itself gives it nothing: the target
// is the user's, with the permissions they gave it.
TEST_F(PermissionsCli, TheTargetFolderKeepsItsOwnPermissions) {
  Put("top/f", "f");
  chmod(Path("top").c_str(), 0700);
  ASSERT_EQ(Orx("a -q b.orx top").code, 0);
  MakeDir("out");
  chmod(Path("out").c_str(), 0751);
  Outcome x = Orx("x -q --base top b.orx out");
  ASSERT_EQ(x.code, 0) << x.err;
  EXPECT_EQ(Slurp("out/f"), "f");
  EXPECT_EQ(ModeOf("out"), 0751u);
  ASSERT_EQ(Orx("x -q b.orx out2").code, 0);
  EXPECT_EQ(ModeOf("out2/top"), 0700u);
}

// Without permissions recorded an archive is byte for byte what the previous revision wrote:
// the bytes below are its output for this tree (-m0, times in UTC).
TEST_F(PermissionsCli, WithoutPermissionsTheArchiveIsAsBefore) {
  const char* kBefore =
      "8ef552000019002d6f72782d0b00000000000000000000000080e45600001200100000000100648318225017"
      "064400002a00000000140b0095c61f2f200000008318225005000000050000000700645c612e747874616c70"
      "6861f2645600001400100000000300645c6583182250c4ed4400002c00000000140b009cfb6e702100000083"
      "18225004000000040000000900645c655c622e747874626574613e2b5300000700";
  std::string before;
  for (const char* p = kBefore; p[0] && p[1]; p += 2) before += (char)std::stoi(std::string(p, 2), nullptr, 16);
  const char* tz = getenv("TZ");
  std::string oldTz = tz ? tz : "";
  setenv("TZ", "UTC", 1);
  tzset();
  Put("d/a.txt", "alpha");
  Put("d/e/b.txt", "beta");
  chmod(Path("d/e/b.txt").c_str(), 0444);
  struct utimbuf t = {1577934246, 1577934246};
  for (const char* n : {"d/a.txt", "d/e/b.txt", "d/e", "d"}) utime(Path(n).c_str(), &t);
  ASSERT_EQ(Orx("a -q -m0 --no-permissions old.orx d").code, 0);
  ASSERT_EQ(Orx("a -q -m0 new.orx d").code, 0);
  if (tz) setenv("TZ", oldTz.c_str(), 1);
  else unsetenv("TZ");
  tzset();
  EXPECT_EQ(Slurp("old.orx"), before);
  // With them, each of the four entries carries one 10-byte record, which orx l --json shows.
  EXPECT_EQ(Slurp("new.orx").size(), before.size() + 4 * 10);
  std::string listed = Orx("l --json new.orx").out;
  EXPECT_NE(listed.find("\"name\":\"d\\\\e\\\\b.txt\""), std::string::npos) << listed;
  EXPECT_NE(listed.find("\"permissions\":\"0444\"}"), std::string::npos) << listed;
  EXPECT_EQ(Orx("l --json old.orx").out.find("\"permissions\":\"0"), std::string::npos);
  EXPECT_NE(Orx("l --json old.orx").out.find("\"permissions\":null}"), std::string::npos);
}

}  // namespace
