// orx x and orx t as a script runs them: exit codes, what lands on disk, and the refusal to
// write over the archive being read.
#include <gtest/gtest.h>

#include <filesystem>

#include "tests/support/process.h"
#include "tests/support/temp_dir.h"

namespace {

std::string Orx() { return std::string(ORX_BINARY_DIR) + "/cli/orx"; }

TEST(ExtractCli, ExtractTestAndTheArchiveItself) {
  TempDir dir;
  std::filesystem::create_directories(dir.path() / "src/sub");
  WriteText(dir / "src/sub/a.txt", "alpha");
  WriteText(dir / "src/self.orx", "an entry named like the archive");
  ASSERT_EQ(0, RunProcess({Orx(), "a", "-q", "self.orx", "-C", "src", "."}, dir.path()).exitCode);

  ProcessResult t = RunProcess({Orx(), "t", "self.orx"}, dir.path());
  EXPECT_EQ(0, t.exitCode) << t.err;
  EXPECT_NE(std::string::npos, t.out.find("entries tested, 0 failed")) << t.out;

  ProcessResult x = RunProcess({Orx(), "x", "-q", "self.orx", "out"}, dir.path());
  EXPECT_EQ(0, x.exitCode) << x.err;
  EXPECT_EQ("alpha", ReadText(dir / "out/sub/a.txt"));

  // Extracting into the archive's own folder, given as "." and the archive by a bare name:
  // the entry self.orx would replace the archive being read.
  std::string before = ReadText(dir / "self.orx");
  ProcessResult own = RunProcess({Orx(), "x", "-q", "-y", "self.orx", "."}, dir.path());
  EXPECT_EQ(8, own.exitCode);
  EXPECT_NE(std::string::npos, own.err.find("Error (8908)")) << own.err;
  EXPECT_EQ(before, ReadText(dir / "self.orx"));

  // Existing files are kept with -n and replaced with -y.
  WriteText(dir / "out/sub/a.txt", "old");
  EXPECT_EQ(0, RunProcess({Orx(), "x", "-q", "-n", "self.orx", "out"}, dir.path()).exitCode);
  EXPECT_EQ("old", ReadText(dir / "out/sub/a.txt"));
  EXPECT_EQ(0, RunProcess({Orx(), "x", "-q", "-y", "self.orx", "out"}, dir.path()).exitCode);
  EXPECT_EQ("alpha", ReadText(dir / "out/sub/a.txt"));

  EXPECT_EQ(5, RunProcess({Orx(), "t", "missing.orx"}, dir.path()).exitCode);  // no such file
  EXPECT_EQ(2, RunProcess({Orx(), "x"}, dir.path()).exitCode);
}

}  // namespace
