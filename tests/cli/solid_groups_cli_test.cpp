// orx a on several threads and in solid groups: the archive does not depend on the number of
// threads, and damage in one solid group leaves the other groups extractable.
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "tests/cli/tree_fixture.h"

namespace {

// Text of words from a small vocabulary: compresses well, repeats within and across files.
std::string Words(size_t n, uint32_t seed) {
  static const char* const kWords[] = {"archive", "stream", "window", "group", "entry",
                                       "header", "folder", "volume", "\n", "solid"};
  std::mt19937 rng(seed);
  std::string s;
  while (s.size() < n) {
    s += kWords[rng() % 10];
    s += ' ';
  }
  s.resize(n);
  return s;
}

std::string Noise(size_t n, uint32_t seed) {
  std::mt19937 rng(seed);
  std::string s(n, '\0');
  for (char& c : s) c = (char)rng();
  return s;
}

}  // namespace

class SolidGroupsCli : public TreeCliTest {};

TEST_F(SolidGroupsCli, TheArchiveIsTheSameOnAnyNumberOfThreads) {
  // Several files of several kinds and sizes (one of them larger than a group, empty ones,
  // incompressible ones) in two folders.
  for (int i = 0; i < 6; ++i) Put("tree/text/t" + std::to_string(i) + ".txt", Words(20000 + 7000 * i, i));
  Put("tree/text/empty.txt", "");
  Put("tree/bin/noise.bin", Noise(30000, 1));
  Put("tree/bin/large.log", Words(150000, 99));
  Put("tree/bin/mixed.dat", Words(40000, 5) + Noise(5000, 2));
  struct Mode {
    const char* what;
    std::string options;
  };
  const std::vector<Mode> modes = {{"stand-alone entries", ""},
                                   {"solid groups of 64 KiB", "-s --solid-group=64k"},
                                   {"one solid stream", "-s --solid-group=0"}};
  for (int level = 0; level <= 5; ++level) {
    for (const Mode& m : modes) {
      if (level == 0 && !m.options.empty()) continue;
      SCOPED_TRACE(std::string(m.what) + " at -m" + std::to_string(level));
      std::string base = "-q -N -m" + std::to_string(level) + " " + m.options;
      ASSERT_EQ(Orx("a " + base + " -j1 one.orx tree").code, 0);
      ASSERT_EQ(Orx("a " + base + " -j4 four.orx tree").code, 0);
      ASSERT_EQ(Orx("a " + base + " all.orx tree").code, 0);
      std::string one = Slurp("one.orx");
      EXPECT_EQ(one, Slurp("four.orx"));
      EXPECT_EQ(one, Slurp("all.orx"));
      EXPECT_EQ(Orx("t -q all.orx").code, 0);
    }
  }
}

TEST_F(SolidGroupsCli, DamageInOneGroupLeavesTheOthersExtractable) {
  // Eight files of 40,000 bytes in groups of 100 KiB: two files to a group. A byte of the third
  // file's packed data is damaged: its group fails, and orx x -k extracts every other group.
  std::vector<std::string> data;
  for (int i = 0; i < 8; ++i) {
    data.push_back(Words(40000, 10 + i));
    Put("tree/f" + std::to_string(i) + ".txt", data.back());
  }
  for (const char* groups : {"--solid-group=100k", "--solid-group=0"}) {
    SCOPED_TRACE(groups);
    ASSERT_EQ(Orx(std::string("a -q -N -s ") + groups + " g.orx tree").code, 0);
    // Damage halfway between the third file's name (the end of its header) and the fourth's.
    std::string archive = Slurp("g.orx");
    size_t third = archive.find("f2.txt"), fourth = archive.find("f3.txt");
    ASSERT_NE(third, std::string::npos);
    ASSERT_NE(fourth, std::string::npos);
    ASSERT_GT(fourth, third + 1000);
    archive[third + 6 + (fourth - third - 6) / 2] ^= 0x55;
    Put("g.orx", archive);
    EXPECT_NE(Orx("t -q g.orx").code, 0);
    std::filesystem::remove_all(Path("out"));
    Outcome x = Orx("x -q -k g.orx out");
    EXPECT_NE(x.code, 0);
    for (int i : {0, 1}) EXPECT_EQ(Slurp("out/tree/f" + std::to_string(i) + ".txt"), data[i]) << i;
    EXPECT_FALSE(Exists("out/tree/f2.txt"));
    if (std::string(groups) == "--solid-group=100k") {
      // The groups behind the damaged one start afresh.
      for (int i = 4; i < 8; ++i)
        EXPECT_EQ(Slurp("out/tree/f" + std::to_string(i) + ".txt"), data[i]) << i;
    } else {
      // One stream: everything behind the damage reads from a damaged window.
      EXPECT_FALSE(Exists("out/tree/f7.txt"));
    }
  }
}
