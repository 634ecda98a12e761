// The real Linux stub, started as a user would start a self-extractor: its exit codes and the
// messages of a failed start-up.
#include <gtest/gtest.h>

#include <algorithm>

#include "shell/image_end.h"
#include "shell/sfx_settings.h"
#include "tests/support/language.h"
#include "tests/support/process.h"
#include "tests/support/temp_dir.h"
#include "writer/payload_writer.h"

namespace {

class StubRun : public ::testing::Test {
 protected:
  void SetUp() override {
#ifdef ORX_SANITIZED_STUB
    GTEST_SKIP() << "a stub built with the sanitizers cannot sit in front of a payload";
#endif
  }
  // Builds an extractor from the stub and starts it with TMPDIR pointing at temp. The program
  // itself lies in dir, so temp shows only what a run leaves behind.
  ProcessResult RunSfx(const std::string& language, const PayloadSettings& s) {
    std::vector<uint8_t> stub;
    EXPECT_TRUE(ReadWholeFile(StubPath(), &stub));
    std::string error;
    std::string path = dir / "setup";
    EXPECT_TRUE(WriteSelfExtractor(stub, language, s, {}, path, &error)) << error;
    return RunProcess({path}, "", {"TMPDIR=" + temp.path().string()});
  }
  TempDir dir, temp;
};

TEST_F(StubRun, WithoutPayloadItSaysSoAndExitsWithMinusOne) {
  ProcessResult r = RunProcess({StubPath()});
  // An exit status keeps only its low 8 bits, so -1 arrives as 255.
  EXPECT_EQ(255, r.exitCode);
  EXPECT_EQ("Error: Kann Metadaten nicht finden.\n\nCould not locate meta data.\n", r.err);
}

TEST_F(StubRun, StartupOutcomes) {
  // A complete payload passes start-up; the dialog then finds no terminal to ask on (9).
  ProcessResult complete = RunSfx(EnglishLanguage(), PayloadSettings());
  EXPECT_EQ(9, complete.exitCode);
  EXPECT_NE(std::string::npos, complete.err.find("no terminal to ask on"));
  ProcessResult noLanguage = RunSfx(LanguageWithout(73), PayloadSettings());
  EXPECT_EQ(254, noLanguage.exitCode);  // -2
  EXPECT_NE(std::string::npos, noLanguage.err.find("Could not locate meta data for language"));
  EXPECT_TRUE(std::filesystem::is_empty(temp.path()));
}

// The builder appends the payload to the stub's file and the stub searches from the end its
// headers give: both must be the same place.
TEST_F(StubRun, StubHeadersDescribeTheWholeFile) {
  std::vector<uint8_t> stub;
  ASSERT_TRUE(ReadWholeFile(StubPath(), &stub));
  EXPECT_EQ(stub.size(), ElfImageEnd(stub.data(), (uint32_t)std::min<size_t>(stub.size(), kImageHeadSize)));
}

}  // namespace
