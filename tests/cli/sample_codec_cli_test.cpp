// orx a --sample-codec as a user runs it: which entries get method 5, the listing and test of
// the result, and the command lines it refuses.
#include <gtest/gtest.h>
#include <math.h>

#include <fstream>
#include <string>

#include "tests/support/orx_cli.h"
#include "tests/support/stand_in_stub.h"

namespace {

// A 16-bit stereo PCM WAV file of a tone with a little noise: the sample codec's case.
std::string Wav16(size_t frames) {
  auto le = [](uint32_t v, int n) {
    std::string s;
    for (int i = 0; i < n; ++i) s += (char)(v >> (8 * i));
    return s;
  };
  std::string body;
  uint32_t seed = 1;
  for (size_t i = 0; i < frames; ++i) {
    for (int c = 0; c < 2; ++c) {
      seed = seed * 1103515245u + 12345u;
      int v = (int)(20000 * sin(0.03 * (double)i + c)) + (int)((seed >> 16) % 64);
      body += le((uint32_t)v & 0xFFFF, 2);
    }
  }
  return "RIFF" + le(36 + (uint32_t)body.size(), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(2, 2) +
         le(44100, 4) + le(44100 * 4, 4) + le(4, 2) + le(16, 2) + "data" +
         le((uint32_t)body.size(), 4) + body;
}

class SampleCodecCli : public OrxCliTest {
 protected:
  void Put(const std::string& name, const std::string& data) {
    std::ofstream(dir_ + "/" + name, std::ios::binary) << data;
  }
};

TEST_F(SampleCodecCli, CodesWavFilesWithMethod5) {
  Put("tone.wav", Wav16(40000));
  Put("notes.txt", std::string(5000, 'n'));
  Outcome add = Orx("a -q -m5 --sample-codec s.orx tone.wav notes.txt");
  ASSERT_EQ(add.code, 0) << add.err;
  Outcome list = Orx("l --json s.orx");
  ASSERT_EQ(list.code, 0) << list.err;
  // One method-5 entry, the text by the LZ coder.
  const size_t tone = list.out.find("\"name\":\"tone.wav\"");
  const size_t text = list.out.find("\"name\":\"notes.txt\"");
  ASSERT_NE(tone, std::string::npos);
  ASSERT_NE(text, std::string::npos);
  EXPECT_EQ(list.out.find("\"method\":5", tone), list.out.find("\"method\"", tone));
  EXPECT_NE(list.out.find("\"method\":5", text), list.out.find("\"method\"", text));
  Outcome test = Orx("t s.orx");
  EXPECT_EQ(test.code, 0) << test.err;
  EXPECT_EQ(test.out, "OK     tone.wav\nOK     notes.txt\n2 entries tested, 0 failed\n");
  ASSERT_EQ(Orx("x -q s.orx out").code, 0);
  EXPECT_EQ(Slurp("out/tone.wav"), Slurp("tone.wav"));
}

// Among solid groups a WAV file coded by the sample codec is a stream of its own: the files
// around it stay solid, and everything tests and extracts.
TEST_F(SampleCodecCli, SolidArchiveTakesWavFilesBetweenItsGroups) {
  Put("a.txt", std::string(5000, 'a'));
  Put("b.txt", std::string(5000, 'b'));
  Put("tone.wav", Wav16(40000));
  Put("z.txt", std::string(5000, 'z'));
  Outcome add = Orx("a -q -m5 -s --sample-codec s.orx a.txt b.txt tone.wav z.txt");
  ASSERT_EQ(add.code, 0) << add.err;
  Outcome list = Orx("l --json s.orx");
  ASSERT_EQ(list.code, 0) << list.err;
  const size_t tone = list.out.find("\"name\":\"tone.wav\"");
  ASSERT_NE(tone, std::string::npos);
  EXPECT_EQ(list.out.find("\"method\":5"), list.out.find("\"method\":5", tone)) << list.out;
  EXPECT_NE(list.out.find("\"method\":5", tone), std::string::npos) << list.out;
  Outcome test = Orx("t s.orx");
  EXPECT_EQ(test.code, 0) << test.err;
  ASSERT_EQ(Orx("x -q s.orx out").code, 0);
  for (const char* name : {"a.txt", "b.txt", "tone.wav", "z.txt"})
    EXPECT_EQ(Slurp(std::string("out/") + name), Slurp(name)) << name;
}

TEST_F(SampleCodecCli, RefusedCombinations) {
  Put("tone.wav", Wav16(100));
  struct Case {
    const char* args;
    const char* err;
  } cases[] = {
      {"a -s --solid-group=0 --sample-codec x.orx tone.wav",
       "orx a: --sample-codec and --solid-group=0 do not go together (method 5 has no solid "
       "mode)\n"},
      {"a -m0 --sample-codec x.orx tone.wav", "orx a: --sample-codec needs a method 1 to 5\n"},
      {"a --sample-codec=sometimes x.orx tone.wav", "orx a: unknown option --sample-codec=sometimes\n"},
  };
  for (const Case& c : cases) {
    Outcome o = Orx(c.args);
    EXPECT_EQ(o.code, 2) << c.args;
    EXPECT_EQ(o.err, std::string(c.err) + "(orx a --help lists the options)\n") << c.args;
  }
}

// orx sfx -m5 takes WAV files with the sample codec by default, among its solid groups; the
// options that turn it off or cannot go with it.
TEST_F(SampleCodecCli, SfxBestMethodTakesWavFilesAmongSolidGroups) {
  Put("tone.wav", Wav16(40000));
  Put("a.txt", std::string(5000, 'a'));
  Put("b.txt", std::string(5000, 'b'));
  // The self-extractors are only listed: a stand-in stub serves in every build (a stub built
  // with the sanitizers is too large to carry a payload).
  Put("stub.elf", StandInStub(kStubKindLinux));
  struct Case {
    const char* options;
    bool sample;  // tone.wav gets method 5
  } cases[] = {
      {"-m5", true},
      {"-m5 --no-solid", true},
      {"-m5 --no-sample-codec", false},
      {"-m5 --solid-group=0", false},  // one stream: every entry by the LZ coder
      {"-m3", false},
      {"-m3 --sample-codec", true},
  };
  for (const Case& c : cases) {
    const std::string sfx = std::string("s") + std::to_string(&c - cases) + ".sfx";
    Outcome made = Orx(std::string("sfx -q --stub stub.elf ") + c.options + " " + sfx +
                       " a.txt tone.wav b.txt");
    ASSERT_EQ(made.code, 0) << c.options << ": " << made.err;
    Outcome list = Orx("l --json " + sfx);
    ASSERT_EQ(list.code, 0) << list.err;
    const size_t tone = list.out.find("\"name\":\"tone.wav\"");
    ASSERT_NE(tone, std::string::npos);
    EXPECT_EQ(list.out.find("\"method\":5", tone) == list.out.find("\"method\"", tone), c.sample)
        << c.options;
    EXPECT_EQ(list.out.find("\"method\":5"), c.sample ? list.out.find("\"method\":5", tone)
                                                      : std::string::npos)
        << c.options;
    Outcome test = Orx("t -q " + sfx);
    EXPECT_EQ(test.code, 0) << c.options << ": " << test.err;
  }
  struct Refused {
    const char* args;
    const char* err;
  } refused[] = {
      {"sfx --stub linux --sample-codec --no-sample-codec r.sfx tone.wav",
       "--sample-codec and --no-sample-codec contradict each other"},
      {"sfx --stub linux -m5 --sample-codec --solid-group=0 r.sfx tone.wav",
       "--sample-codec and --solid-group=0 do not go together (method 5 has no solid mode)"},
  };
  for (const Refused& r : refused) {
    Outcome o = Orx(r.args);
    EXPECT_EQ(o.code, 2) << r.args;
    EXPECT_NE(o.err.find(r.err), std::string::npos) << r.args << ": " << o.err;
  }
  EXPECT_FALSE(std::ifstream(dir_ + "/r.sfx").good());
}

}  // namespace
