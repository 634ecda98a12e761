// One option grammar for every orx command, and failures that say what and why: the cases a
// new user runs into, through the built orx, with no terminal to ask on.
#include <gtest/gtest.h>

#include <string>

#include "tests/cli/tree_fixture.h"

namespace {

class CommandGrammar : public TreeCliTest {
 protected:
  void SetUp() override {
    TreeCliTest::SetUp();
    Put("src/a.txt", "alpha\n");
    Put("src/b.bin", std::string(20000, 'b'));
    // With -m0 the 20000 b's can be found unchanged in t.orx, which the damaged-entry test needs.
    // A failed ASSERT here keeps the test body from running without its archive.
    ASSERT_EQ(Orx("a -q -m0 t.orx src").code, 0);
  }
};

TEST_F(CommandGrammar, AnArchiveThatCannotBeOpenedIsNamedWithTheReasonAndNothingElse) {
  MakeDir("folder.orx");
  struct Case {
    const char* args;
    const char* err;
  } cases[] = {
      {"x nonexist.orx out", "orx: cannot open nonexist.orx: No such file or directory\n"},
      {"t nonexist.orx", "orx: cannot open nonexist.orx: No such file or directory\n"},
      {"l nonexist.orx", "orx: cannot open nonexist.orx: No such file or directory\n"},
      {"i nonexist.orx", "orx: cannot open nonexist.orx: No such file or directory\n"},
      {"x folder.orx out", "orx: cannot open folder.orx: Is a directory\n"},
      {"t folder.orx", "orx: cannot open folder.orx: Is a directory\n"},
      {"l folder.orx", "orx: cannot open folder.orx: Is a directory\n"},
  };
  for (const Case& c : cases) {
    Outcome r = Orx(c.args);
    EXPECT_EQ(r.code, 5) << c.args;
    // The whole error text is compared, not searched, so a second message or a usage hint would
    // fail the test.
    EXPECT_EQ(r.err, c.err) << c.args;
    EXPECT_EQ(r.out, "") << c.args << ": no summary after a fatal error";
  }
  // The x rows name out as their folder; it must not be created before the archive has been
  // opened.
  EXPECT_FALSE(Exists("out"));
}

TEST_F(CommandGrammar, ADamagedEntryIsNamedAndTheRunStillSaysWhatItDid) {
  std::string archive = Slurp("t.orx");
  size_t at = archive.find(std::string(100, 'b'));
  // Has to stop the test: npos + 50 wraps around to 49, and the write below would then hit a byte
  // near the start of the archive instead of the entry's data.
  ASSERT_NE(at, std::string::npos);
  // 50 bytes into the run of b's lies inside the data of b.bin, so the headers and a.txt stay as
  // they were.
  archive[at + 50] = 'X';
  Put("bad.orx", archive);
  for (const char* args : {"x -q bad.orx out", "t -q bad.orx"}) {
    Outcome r = Orx(args);
    EXPECT_EQ(r.code, 4) << args;
    // Messages show entry names with a backslash. The check after this one compares the first
    // place of this text with the last "orx: "; equal positions mean that no further message
    // follows.
    EXPECT_NE(r.err.find("orx: src\\b.bin: "), std::string::npos) << args << ": " << r.err;
    // The reason is told once, with the name.
    EXPECT_EQ(r.err.find("orx: src\\b.bin: "), r.err.rfind("orx: ")) << args << ": " << r.err;
  }
  EXPECT_EQ(Slurp("out/src/a.txt"), "alpha\n");
  // The damaged entry must not stay on disk, although its intact neighbour is kept.
  EXPECT_FALSE(Exists("out/src/b.bin"));
}

TEST_F(CommandGrammar, EveryCommandTakesDoubleDashBeforeNamesThatLookLikeOptions) {
  Put("-f.txt", "dash");
  struct Case {
    const char* args;
    int code;
    const char* made;  // a file the command leaves, or ""
  } cases[] = {
      {"a -q -- -d.orx -f.txt", 0, "-d.orx"},
      {"l -- -d.orx", 0, ""},
      {"i -- -d.orx", 0, ""},
      {"t -q -- -d.orx", 0, ""},
      {"x -q -o out -- -d.orx", 0, "out/-f.txt"},
      {"x -q -o out2 -- -d.orx -f.txt", 0, "out2/-f.txt"},
      {"d -q -- -d.orx -f.txt", 0, ""},
      {"sfx -q --stub stub.elf -- -s.sfx -f.txt", 0, "-s.sfx"},
      {"keygen -- -k", 0, "-k.pub"},
  };
  // The order of the rows matters: the first makes -d.orx, the next ones read it, and d takes
  // -f.txt out only after both extractions have needed it.
  for (const Case& c : cases) {
    Outcome r = Orx(c.args);
    EXPECT_EQ(r.code, c.code) << c.args << ": " << r.err;
    if (c.made[0]) {
      EXPECT_TRUE(Exists(c.made)) << c.args;
    }
  }
  // Deleted: the archive is left without entries.
  EXPECT_EQ(Orx("l -- -d.orx").out.find("-f.txt"), std::string::npos);
}

TEST_F(CommandGrammar, ContradictionsAndDoubledFoldersAreRefused) {
  struct Case {
    const char* args;
    const char* message;
  } cases[] = {
      {"x -y -n t.orx out", "-y (replace existing files) and -n (keep them) contradict each other"},
      {"x -o one t.orx two", "the folder is given twice: two and one"},
      {"x -o one -C two t.orx", "give the folder to extract to once"},
      {"t t.orx extra", "orx t needs one archive"},
      {"a -v 100 v.orx src", "a volume must hold at least"},
      {"a -v 340 v.orx deep", "the volume size is too small for deep\\"},
  };
  // A stored name of 400 bytes: its header alone is more than a volume of 340 bytes holds.
  Put("deep/" + std::string(200, 'd') + "/" + std::string(200, 'e'), "x");
  // The tree under deep must exist before the last row archives it. Its path is 4 + 1 + 200 + 1 +
  // 200 = 406 characters long, against volumes of 340 bytes.
  for (const Case& c : cases) {
    Outcome r = Orx(c.args);
    EXPECT_EQ(r.code, 2) << c.args;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << c.args << ": " << r.err;
  }
  // These are the folders and archives the refused commands named; a refusal must come before
  // anything is created.
  for (const char* made : {"out", "one", "two", "v.orx", "v.001"}) EXPECT_FALSE(Exists(made)) << made;
  // -o and -C name the folder as the positional one does.
  EXPECT_EQ(Orx("x -q -o one t.orx").code, 0);
  // Naming the same folder twice is accepted; the row above with one and two fails because the
  // names differ.
  EXPECT_EQ(Orx("x -q -C two t.orx two").code, 0);
  EXPECT_EQ(Slurp("one/src/a.txt"), "alpha\n");
  EXPECT_EQ(Slurp("two/src/a.txt"), "alpha\n");
}

TEST_F(CommandGrammar, PasswordOptionsMeanTheSameEverywhere) {
  // -p alone asks (there is no terminal here), never takes the next argument as the password.
  for (const char* args : {"a -p e.orx src", "x -p t.orx out", "t -p t.orx", "sfx -p --stub stub.elf s.sfx src"}) {
    Outcome r = Orx(args);
    // Had -p taken the next argument, e.orx or t.orx would have become the password and the
    // command would have failed with another message.
    EXPECT_EQ(r.code, 2) << args;
    EXPECT_NE(r.err.find("no terminal to ask the password of the files"), std::string::npos)
        << args << ": " << r.err;
  }
  EXPECT_FALSE(Exists("out"));
  ASSERT_EQ(Orx("a -q -psecret e.orx src").code, 0);
  // The archive was made with -psecret, so the line end in this file must not count as part of the
  // password.
  Put("pw.txt", "secret\n");
  for (const char* args : {"x -q -psecret e.orx o1", "x -q --password-file pw.txt e.orx o2",
                           "t -q -psecret e.orx", "t -q --password-file pw.txt e.orx"})
    EXPECT_EQ(Orx(args).code, 0) << args;
  EXPECT_EQ(Slurp("o1/src/a.txt"), "alpha\n");
  EXPECT_EQ(Slurp("o2/src/a.txt"), "alpha\n");
  // A wrong one is a wrong password, for orx t as for orx x.
  Outcome wrong = Orx("t -q -pwrong e.orx");
  // 8 tells a wrong password apart from the 2 of a command that had no way to ask for one.
  EXPECT_EQ(wrong.code, 8);
  EXPECT_NE(wrong.err.find("wrong password for "), std::string::npos) << wrong.err;
  EXPECT_EQ(wrong.out, "");
}

TEST_F(CommandGrammar, MasksThatMatchNothingAreAnErrorOfTheirOwn) {
  struct Case {
    const char* args;
    int code;
    const char* err;
  } cases[] = {
      {"l t.orx '*.zzz'", 2, "orx: *.zzz: no entry matches\n"},
      {"l t.orx '*.txt' nothing.bin", 2, "orx: nothing.bin: no entry matches\n"},
      {"l t.orx '*.txt'", 0, ""},
      {"x -q t.orx out -- '*.zzz'", 2, "orx: *.zzz: no entry matches\n"},
      {"x -q t.orx out -- 'src/*.txt' 'src/none'", 2, "orx: src/none: no entry matches\n"},
      {"x -q -y t.orx out -- 'src\\b.bin'", 0, ""},
  };
  for (const Case& c : cases) {
    Outcome r = Orx(c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_EQ(r.err, c.err) << c.args;
  }
  // The masks that matched were extracted all the same.
  EXPECT_EQ(Slurp("out/src/a.txt"), "alpha\n");
  // Only the last row can have made this file, since the x rows before it select nothing or just
  // the .txt entry.
  EXPECT_TRUE(Exists("out/src/b.bin"));
}

TEST_F(CommandGrammar, HelpVersionAndTheJsonOfATest) {
  for (const char* cmd : {"a", "d", "l", "i", "x", "t", "sfx", "keygen", "cert"}) {
    Outcome help = Orx(std::string("help ") + cmd);
    EXPECT_EQ(help.code, 0) << cmd;
    EXPECT_EQ(help.out, Orx(std::string(cmd) + " --help").out) << cmd;
    // Position 0 means the help starts with the usage line, and the space behind the name keeps a
    // from matching a longer command name.
    EXPECT_EQ(help.out.find("Usage: orx " + std::string(cmd) + " "), 0u) << cmd;
  }
  EXPECT_EQ(Orx("help nosuch").code, 2);
  Outcome v = Orx("-V");
  EXPECT_EQ(v.code, 0);
  EXPECT_EQ(v.out, Orx("--version").out);
  EXPECT_EQ(v.out.find("orx "), 0u);

  Outcome json = Orx("t --json t.orx");
  EXPECT_EQ(json.code, 0) << json.err;
  // The output must match to the byte, including the order of the fields. Four backslashes in this
  // source are two in the output, the JSON form of the single one in src\a.txt.
  EXPECT_EQ(json.out,
            "{\"archive\":\"t.orx\",\"entries\":["
            "{\"name\":\"src\\\\a.txt\",\"ok\":true,\"error\":0},"
            "{\"name\":\"src\\\\b.bin\",\"ok\":true,\"error\":0}],"
            "\"totals\":{\"tested\":2,\"failed\":0},\"error\":0,\"exitCode\":0}\n");
  // With --json a fatal error still leaves a closed object on standard output, ending in the same
  // 5 that the process returns, whereas the plain form prints nothing there.
  Outcome missing = Orx("t --json nonexist.orx");
  EXPECT_EQ(missing.code, 5);
  EXPECT_NE(missing.out.find("\"exitCode\":5}"), std::string::npos) << missing.out;
}

TEST_F(CommandGrammar, SettingsThatAreNoFileGiveAMessage) {
  MakeDir("settings");
  Outcome r = Orx("sfx --stub stub.elf --settings settings s.sfx src");
  EXPECT_EQ(r.code, 2);
  // Position 0 asks for this message first but allows more text behind it.
  EXPECT_EQ(r.err.find("orx sfx: cannot read settings: Is a directory\n"), 0u) << r.err;
  Outcome missing = Orx("sfx --stub stub.elf --settings none.json s.sfx src");
  EXPECT_EQ(missing.code, 2);
  EXPECT_EQ(missing.err.find("orx sfx: cannot read none.json: No such file or directory\n"), 0u)
      << missing.err;
  // Covers both runs: neither may leave an output file behind.
  EXPECT_FALSE(Exists("s.sfx"));
}

}  // namespace
