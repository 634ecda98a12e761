// The orx binary of this build run as a user runs it, in a folder of the test's own: output,
// error output and exit code. Every command runs in a session of its own (setsid) with no
// standard input, so it has no terminal to ask on.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <fstream>
#include <string>

struct Outcome {
  int code;
  std::string out;
  std::string err;
};

class OrxCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char tmpl[] = "/tmp/orx-cli-XXXXXX";
    dir_ = mkdtemp(tmpl);
  }
  void TearDown() override {
    std::string cmd = "rm -rf '" + dir_ + "'";
    EXPECT_EQ(system(cmd.c_str()), 0);
  }
  // Runs orx with args (a shell-quoted string) in the test's folder.
  Outcome Orx(const std::string& args) {
    std::string outFile = dir_ + "/.out", errFile = dir_ + "/.err";
    std::string cmd = "cd '" + dir_ + "' && setsid -w '" ORX_BINARY_DIR "/cli/orx' " + args +
                      " >'" + outFile + "' 2>'" + errFile + "' </dev/null";
    int status = system(cmd.c_str());
    return Outcome{WIFEXITED(status) ? WEXITSTATUS(status) : -1, Slurp(outFile), Slurp(errFile)};
  }
  // A file's bytes; a relative name is in the test's folder.
  std::string Slurp(const std::string& p) const {
    std::ifstream in(p[0] == '/' ? p : dir_ + "/" + p, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::string dir_;
};
