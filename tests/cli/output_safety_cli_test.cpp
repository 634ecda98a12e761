// What orx leaves on disk when it writes: never an input destroyed by the output, never a
// truncated output under the output's name (killed, interrupted or failed), and exactly the
// volumes of the set written.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "tests/cli/tree_fixture.h"

namespace {

class OutputSafety : public TreeCliTest {
 protected:
  // Starts orx with args in the test's folder, without waiting for it.
  pid_t Start(const std::vector<std::string>& args) {
    pid_t pid = fork();
    if (pid == 0) {
      if (chdir(dir_.c_str()) != 0) _exit(127);
      setsid();
      int null = open("/dev/null", O_RDWR);
      dup2(null, 0);
      dup2(null, 1);
      dup2(null, 2);
      std::vector<char*> argv;
      std::string program = ORX_BINARY_DIR "/cli/orx";
      argv.push_back(program.data());
      for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      execv(program.c_str(), argv.data());
      _exit(127);
    }
    return pid;
  }
  // Text that the coder at -m5 takes its time over: words from a small random vocabulary.
  void PutSlowText(const std::string& name, size_t bytes, uint32_t seed) {
    std::vector<std::string> words(4096);
    uint32_t x = seed;
    auto next = [&x] { return x = x * 1103515245u + 12345u, x >> 8; };
    for (std::string& w : words)
      for (uint32_t n = 2 + next() % 8; n; n--) w += (char)('a' + next() % 26);
    std::string text;
    while (text.size() < bytes) text += words[next() % words.size()] + (next() % 9 ? " " : "\n");
    Put(name, text);
  }
};

TEST_F(OutputSafety, AnOutputAmongTheInputsIsRefused) {
  Put("h2/readme.txt", "the only copy");
  Put("h2/other.txt", "other");
  Put("payload/app/README", "read me");
  ASSERT_EQ(symlink("h2", Path("link").c_str()), 0);
  struct Case {
    std::string args, victim, message;
  } cases[] = {
      {"a h2/readme.txt h2", "h2/readme.txt", "lies inside the folder h2"},
      {"a -N h2/readme.txt h2", "h2/readme.txt", "lies inside the folder h2"},
      {"a link/readme.txt h2", "h2/readme.txt", "lies inside the folder h2"},  // another spelling
      {"a h2/readme.txt ./h2/readme.txt", "h2/readme.txt", "is also an input"},
      {"a h2/other.txt h2/readme.txt h2/other.txt", "h2/other.txt", "is also an input"},
      {"sfx payload/app/README payload/app", "payload/app/README", "lies inside the folder payload/app"},
      {"sfx --stub stub.elf payload/app/README payload", "payload/app/README", "lies inside the folder payload"},
      {"sfx --stub stub.elf --archive h2/readme.txt h2/readme.txt", "h2/readme.txt", "is also an input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    std::string before = Slurp(c.victim);
    Outcome r = Orx(c.args);
    EXPECT_EQ(r.code, 2) << r.err;
    EXPECT_NE(r.err.find(c.message), std::string::npos) << r.err;
    EXPECT_EQ(Slurp(c.victim), before);
  }
  EXPECT_TRUE(Temporaries().empty());
  // A new archive made inside a folder being archived does not go into itself.
  Outcome inside = Orx("a -m0 h2/new.orx h2");
  ASSERT_EQ(inside.code, 0) << inside.err;
  EXPECT_NE(inside.out.find("2 files, 1 folder"), std::string::npos) << inside.out;
  Outcome list = Orx("l h2/new.orx");
  EXPECT_EQ(list.out.find("new.orx", list.out.find('\n')), std::string::npos) << list.out;
  EXPECT_EQ(list.out.find("orx-tmp"), std::string::npos) << list.out;
}

TEST_F(OutputSafety, AFailedWriteLeavesTheOldOutputAndNoTemporary) {
  Put("a.txt", "first");
  ASSERT_EQ(Orx("a -q -m0 old.orx a.txt").code, 0);
  std::string before = Slurp("old.orx");
  Put("bad/\xE2\x88\x9E.txt", "no room in 1252");
  Put("b.txt", "second");
  struct Case {
    std::string args;
  } cases[] = {
      {"a -N old.orx b.txt bad"},          // a name that cannot be stored, found after b.txt
      {"a old.orx b.txt missing.txt"},     // an input that does not exist
      {"sfx --stub stub.elf old.orx b.txt bad"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    Outcome r = Orx(c.args);
    EXPECT_NE(r.code, 0);
    EXPECT_EQ(Slurp("old.orx"), before);
    EXPECT_TRUE(Temporaries().empty());
  }
  // A key pair that is refused over existing files leaves them too.
  ASSERT_EQ(Orx("keygen k").code, 0);
  std::string key = Slurp("k.key");
  EXPECT_EQ(Orx("keygen k").code, 2);
  EXPECT_EQ(Slurp("k.key"), key);
  struct stat st;
  ASSERT_EQ(stat(Path("k.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  ASSERT_EQ(Orx("keygen --force k").code, 0);
  ASSERT_EQ(stat(Path("k.key").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_NE(Slurp("k.key"), key);
  EXPECT_TRUE(Temporaries().empty());
}

TEST_F(OutputSafety, TheVolumesOnDiskAreTheSetWritten) {
  Put("big.bin", std::string(50000, 'x'));
  ASSERT_EQ(Orx("a -q -m0 -v 8k v.orx big.bin").code, 0);
  ASSERT_TRUE(Exists("v.006"));
  ASSERT_FALSE(Exists("v.007"));
  Put("v.007", "not a volume of the set");  // a file of a volume's name that is no volume
  struct Case {
    std::string args;
    std::vector<std::string> present, absent;
  } cases[] = {
      {"a -q -N -m0 -v 20k v.orx big.bin", {"v.orx", "v.001", "v.002"}, {"v.003", "v.004", "v.005", "v.006"}},
      {"a -q -N -m0 v.orx big.bin", {"v.orx"}, {"v.001", "v.002"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    ASSERT_EQ(Orx(c.args).code, 0);
    for (const std::string& p : c.present) EXPECT_TRUE(Exists(p)) << p;
    for (const std::string& p : c.absent) EXPECT_FALSE(Exists(p)) << p;
    Outcome list = Orx("l v.orx");
    EXPECT_EQ(list.code, 0) << list.err;
    EXPECT_NE(list.out.find("50000       50000  100%"), std::string::npos) << list.out;
    EXPECT_EQ(Orx("t v.orx").code, 0);
  }
  EXPECT_EQ(Slurp("v.007"), "not a volume of the set");
}

// orx a and orx sfx killed at several moments of a long run: the output's name holds the old
// output (or nothing when there was none), never a part of the new one; after SIGTERM and SIGINT
// no temporary file remains either.
TEST_F(OutputSafety, KilledRunsLeaveTheOldOutput) {
  for (int i = 0; i < 8; i++) PutSlowText("in/part" + std::to_string(i) + ".txt", 1000000, (uint32_t)i + 1);
  Put("small.txt", "the old output");
  struct Command {
    std::vector<std::string> makeOld;  // makes the old output, quickly
    std::vector<std::string> slow;     // replaces it, slowly
    std::string output;
  } commands[] = {
      {{"a", "-q", "-m0", "out.orx", "small.txt"}, {"a", "-q", "-N", "-m5", "out.orx", "in"}, "out.orx"},
      {{"sfx", "-q", "-m0", "--stub", "stub.elf", "out.sfx", "small.txt"},
       {"sfx", "-q", "-m5", "--stub", "stub.elf", "out.sfx", "in"}, "out.sfx"},
  };
  for (const Command& c : commands) {
    SCOPED_TRACE(c.output);
    // With no old output, a killed run leaves none.
    pid_t first = Start(c.slow);
    usleep(300 * 1000);
    kill(first, SIGKILL);
    int firstStatus = 0;
    waitpid(first, &firstStatus, 0);
    if (WIFSIGNALED(firstStatus)) {
      EXPECT_FALSE(Exists(c.output));
    }
    remove(c.output.c_str());
    for (const std::string& t : Temporaries()) remove(t.c_str());

    int status = 0;
    pid_t make = Start(c.makeOld);
    ASSERT_EQ(waitpid(make, &status, 0), make);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    const std::string old = Slurp(c.output);
    ASSERT_FALSE(old.empty());
    struct Stop {
      int signal;
      int afterMs;
    } stops[] = {{SIGKILL, 50}, {SIGKILL, 400}, {SIGKILL, 900}, {SIGKILL, 1500},
                 {SIGTERM, 700}, {SIGINT, 1100}};
    int interruptedWhileWriting = 0;
    for (const Stop& s : stops) {
      SCOPED_TRACE(std::to_string(s.signal) + " after " + std::to_string(s.afterMs) + " ms");
      pid_t pid = Start(c.slow);
      usleep((useconds_t)s.afterMs * 1000);
      kill(pid, s.signal);
      ASSERT_EQ(waitpid(pid, &status, 0), pid);
      if (WIFEXITED(status)) {
        // A fast machine finished before the stop came: then the new output stands complete,
        // and the old one is made again for the next stop.
        ASSERT_EQ(WEXITSTATUS(status), 0);
        EXPECT_TRUE(Temporaries().empty());
        EXPECT_NE(Slurp(c.output), old);
        ASSERT_EQ(waitpid(Start(c.makeOld), &status, 0) > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0, true);
        continue;
      }
      EXPECT_EQ(WTERMSIG(status), s.signal);
      if (Slurp(c.output) != old) {
        // The stop came between the rename and the exit: the new output stands, complete.
        EXPECT_EQ(Orx("t " + c.output).code, 0);
        ASSERT_EQ(waitpid(Start(c.makeOld), &status, 0) > 0 && WIFEXITED(status) && WEXITSTATUS(status) == 0, true);
      }
      std::vector<std::string> left = Temporaries();
      if (s.signal == SIGKILL) {
        interruptedWhileWriting += !left.empty();
        // What SIGKILL leaves says what it is: named after the output, beside it.
        for (const std::string& t : left) {
          EXPECT_NE(t.find(dir_ + "/." + c.output + "."), std::string::npos) << t;
          remove(t.c_str());
        }
      } else {
        EXPECT_TRUE(left.empty());
      }
    }
    EXPECT_GT(interruptedWhileWriting, 0) << "no stop came while the output was being written";
  }
}

}  // namespace
