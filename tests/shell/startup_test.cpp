// Start-up on real self-extractor files: the payload search, the language section, the settings
// block and the flags derived from it.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>

#include "shell/language_table.h"
#include "shell/shell_state.h"
#include "shell/startup.h"
#include "tests/support/language.h"
#include "tests/support/temp_dir.h"
#include "writer/payload_writer.h"

namespace {

std::vector<uint8_t> Header(uint32_t mark, int32_t version, int32_t length) {
  std::vector<uint8_t> h(kPayloadMagic, kPayloadMagic + kPayloadMagicSize);
  AppendU32(h, mark);
  AppendU32(h, (uint32_t)version);
  AppendU32(h, (uint32_t)length);
  return h;
}

// The headers of a 64-bit ELF program of `size` bytes whose section header table (one entry)
// ends the file: the search for the payload begins behind it.
std::vector<uint8_t> ElfProgram(size_t size) {
  std::vector<uint8_t> f(size, 0);
  const uint8_t ident[] = {0x7F, 'E', 'L', 'F', 2, 1, 1};
  memcpy(f.data(), ident, sizeof ident);
  uint64_t shoff = size - 64;
  memcpy(f.data() + 40, &shoff, 8);
  f[58] = 64;  // section header size
  f[60] = 1;   // one section header
  return f;
}

class StartupTest : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TMPDIR", tempFolder.path().c_str(), 1);
    memset(&gShell, 0, sizeof gShell);
  }
  void TearDown() override { unsetenv("TMPDIR"); }

  // A program of `prefix` bytes whose headers say so (unless `before` is given: then those bytes,
  // cut or padded with zeros to `prefix`), then `tail`. Returns the start-up result.
  int Run(const std::vector<uint8_t>& tail, size_t prefix = 30000,
          std::vector<uint8_t> before = {}) {
    if (before.empty()) before = ElfProgram(prefix);
    before.resize(prefix, 0);
    before.insert(before.end(), tail.begin(), tail.end());
    WriteBytes(dir / "setup.exe", before);
    std::string inner = dir.Inner("setup.exe");
    strcpy(gShell.modulePath, inner.c_str());
    return RunStartup();
  }
  int RunPayload(const PayloadSettings& s, const std::string& language = EnglishLanguage()) {
    return Run(BuildPayloadBlock(language, s));
  }
  bool TempFolderEmpty() const { return std::filesystem::is_empty(tempFolder.path()); }

  TempDir dir;
  TempDir tempFolder;
};

TEST_F(StartupTest, ReadsLanguageAndEverySetting) {
  PayloadSettings s;
  s.mode = 0;
  s.promptCaption = "Caption";
  s.promptText = "Ready?";
  s.promptStyle = 1;
  s.aboutText = "About us";
  s.targetFolder = dir.Inner("out");
  s.runAfter = "setup.exe|/q";
  s.offerOverwrite = 1;
  ASSERT_EQ(0, RunPayload(s));
  EXPECT_STREQ("CRC-Error.", LangText(kLangCrcError));
  EXPECT_STREQ(
      "Click on 'Extract' to extract all files from this\r\narchive to the specified folder.",
      LangText(kLangMainExplanation));
  EXPECT_STREQ("Caption", gSettings.PromptCaption);
  EXPECT_EQ(7, gSettings.PromptCaptionLength);
  EXPECT_STREQ("Ready?", gSettings.PromptText);
  EXPECT_EQ(1u, gSettings.PromptStyle);
  EXPECT_STREQ("About us", gSettings.AboutText);
  EXPECT_STREQ(dir.Inner("out").c_str(), gSettings.TargetFolder);
  EXPECT_STREQ("setup.exe", gSettings.RunAfter);
  EXPECT_STREQ("/q", gShell.runArguments);
  EXPECT_EQ(1u, gShell.overwriteAll);
  EXPECT_EQ(1u, gShell.hasStartPrompt);
  EXPECT_EQ(1u, gShell.earlyArchiveCheck);
  EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(StartupTest, SearchPassesOverFalseHeaders) {
  // Candidates the search must step over before the real header, each followed by junk.
  const std::vector<std::vector<uint8_t>> decoys = {
      Header(0x12345678, 5, 100),        // the stub's own copy of the magic, wrong format mark
      Header(kPayloadFormatMark, 4, 100),  // version 4
      Header(kPayloadFormatMark, 5, 0),    // L = 0
      Header(kPayloadFormatMark, 5, 65536),  // L = 65536
      Header(kPayloadFormatMark, 5, -5),   // negative L
  };
  for (const auto& decoy : decoys) {
    std::vector<uint8_t> tail = decoy;
    tail.resize(40, 'x');
    PayloadSettings s;
    s.aboutText = "found";
    std::vector<uint8_t> real = BuildPayloadBlock(EnglishLanguage(), s);
    tail.insert(tail.end(), real.begin(), real.end());
    memset(&gSettings, 0, sizeof gSettings);
    EXPECT_EQ(0, Run(tail));
    EXPECT_STREQ("found", gSettings.AboutText);
  }
}

TEST_F(StartupTest, PayloadOutsideTheSearchWindowIsNotFound) {
  std::vector<uint8_t> payload = BuildPayloadBlock(EnglishLanguage(), PayloadSettings());
  // The header must start before 1 MiB - 18 bytes behind the end of the program's image.
  std::vector<uint8_t> program = ElfProgram(30000);
  EXPECT_EQ(0, Run(payload, 30000 + kPayloadSearchSize - 19, program));
  EXPECT_EQ(kStartupNoPayload, Run(payload, 30000 + kPayloadSearchSize - 18, program));
  // A payload inside the image, where the headers say the program still goes on, is not looked
  // for: the stub's own copy of the magic lies there.
  std::vector<uint8_t> inside = ElfProgram(40000);
  std::vector<uint8_t> early = BuildPayloadBlock(EnglishLanguage(), PayloadSettings());
  std::copy(early.begin(), early.end(), inside.begin() + 1000);
  EXPECT_EQ(kStartupNoPayload, Run({}, 40000, inside));
  EXPECT_EQ(kStartupNoPayload, Run({}, 5000));
  EXPECT_TRUE(TempFolderEmpty());
}

// Where the search begins: right behind the image, and so also at the places where builders that
// pad the stub put the payload (68000, or 98304 as ours once did). Without readable headers the
// search begins at 68000.
TEST_F(StartupTest, SearchBeginsWhereTheImageEnds) {
  std::vector<uint8_t> noHeaders(100, 0);
  std::vector<uint8_t> cutHeaders = ElfProgram(200);
  cutHeaders[56] = 200;  // 200 program headers: the table runs past the file's first 4 KiB
  cutHeaders[54] = 56;
  struct Case {
    const char* what;
    std::vector<uint8_t> program;
    size_t payloadAt;
    int result;
  } cases[] = {
      {"right behind the image", ElfProgram(30000), 30000, 0},
      {"padded to 68000", ElfProgram(30000), 68000, 0},
      {"padded to 98304", ElfProgram(60000), 98304, 0},
      {"no headers, payload at 68000", noHeaders, 68000, 0},
      {"no headers, payload before 68000", noHeaders, 67999, kStartupNoPayload},
      {"unreadable headers, payload at 68000", cutHeaders, 68000, 0},
      {"unreadable headers, payload at 1000", cutHeaders, 1000, kStartupNoPayload},
  };
  for (const Case& c : cases) {
    memset(&gSettings, 0, sizeof gSettings);
    PayloadSettings s;
    s.aboutText = "found";
    EXPECT_EQ(c.result, Run(BuildPayloadBlock(EnglishLanguage(), s), c.payloadAt, c.program)) << c.what;
    if (c.result == 0) {
      EXPECT_STREQ("found", gSettings.AboutText) << c.what;
    }
  }
  EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(StartupTest, MissingOrBrokenLanguageFailsWithoutLeavingTheTemporaryCopy) {
  std::string cut = EnglishLanguage();
  struct Case {
    const char* what;
    std::string language;
  } cases[] = {
      {"string 73 missing", LanguageWithout(73)},
      {"string 40 missing", LanguageWithout(40)},
      {"no description", cut.substr(cut.find("[data]"))},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kStartupNoLanguage, RunPayload(PayloadSettings(), c.language)) << c.what;
    EXPECT_TRUE(TempFolderEmpty()) << c.what;
  }
}

TEST_F(StartupTest, LanguageSectionCutByTheEndOfTheFile) {
  std::string lang = EnglishLanguage();
  std::vector<uint8_t> tail = Header(kPayloadFormatMark, 5, (int32_t)lang.size());
  tail.insert(tail.end(), lang.begin(), lang.begin() + (long)lang.size() / 2);
  EXPECT_EQ(kStartupNoLanguage, Run(tail));
  EXPECT_TRUE(TempFolderEmpty());
}

TEST_F(StartupTest, LanguageSectionOfTheLargestSize) {
  // 65535 bytes: the shipped texts padded with a long comment-free extra section.
  std::string lang = EnglishLanguage() + "[padding]\r\nx = ";
  lang.append(65535 - lang.size(), 'p');
  ASSERT_EQ(65535u, lang.size());
  EXPECT_EQ(0, RunPayload(PayloadSettings(), lang));
  EXPECT_STREQ("Canceled by user.", LangText(kLangCancelled));
}

TEST_F(StartupTest, ProgramFileThatCannotBeOpened) {
  strcpy(gShell.modulePath, dir.Inner("missing.exe").c_str());
  EXPECT_EQ(kStartupNoProgramFile, RunStartup());
}

TEST_F(StartupTest, CountedStringsAreClampedAndNegativeLengthsReadNothing) {
  std::string lang = EnglishLanguage();
  std::vector<uint8_t> block = Header(kPayloadFormatMark, 5, (int32_t)lang.size());
  block.insert(block.end(), lang.begin(), lang.end());
  AppendU32(block, 1);  // Mode 1: no splitting or expansion, so the raw fields stay visible
  AppendU32(block, 0);
  AppendU32(block, 0);
  // PromptCaption claims 300 bytes: 255 are taken, and what the builder meant as the rest of the
  // text is read as the following fields.
  AppendU32(block, 300);
  block.insert(block.end(), 255, 'c');
  AppendCounted(block, "pt");      // PromptText
  AppendU32(block, 2);             // PromptStyle
  AppendU32(block, (uint32_t)-7);  // AboutText: negative, so no text follows
  AppendCounted(block, "target");  // TargetFolder, right after that length
  AppendCounted(block, "run.exe|-x");  // RunAfter (Mode 1: not split)
  ASSERT_EQ(0, Run(block));
  EXPECT_EQ(255, gSettings.PromptCaptionLength);
  EXPECT_EQ(std::string(255, 'c'), gSettings.PromptCaption);
  EXPECT_STREQ("pt", gSettings.PromptText);
  EXPECT_EQ(2u, gSettings.PromptStyle);
  EXPECT_EQ(0, gSettings.AboutTextLength);
  EXPECT_STREQ("", gSettings.AboutText);
  EXPECT_STREQ("target", gSettings.TargetFolder);
  EXPECT_STREQ("run.exe|-x", gSettings.RunAfter);
  EXPECT_STREQ("", gShell.runArguments);
  EXPECT_EQ(0u, gShell.overwriteAll);
  EXPECT_EQ(1u, gShell.hasStartPrompt);
}

TEST_F(StartupTest, SettingsCutAnywhereLeaveTheRestEmpty) {
  PayloadSettings s;
  s.promptCaption = "cap";
  s.promptText = "text";
  s.targetFolder = "\\t";
  s.runAfter = "r.exe|a";
  s.unattended = 1;
  s.commandA = "a";
  std::vector<uint8_t> full = BuildPayloadBlock(EnglishLanguage(), s);
  size_t settingsStart = full.size() - EncodeSettings(s).size();
  for (size_t cut = settingsStart; cut < full.size(); cut++) {
    memset(&gSettings, 0, sizeof gSettings);
    std::vector<uint8_t> part(full.begin(), full.begin() + (long)cut);
    ASSERT_EQ(0, Run(part)) << "cut at " << cut;
    // Whatever was read is a prefix of the real value; nothing beyond the buffers is touched.
    EXPECT_EQ(0, strncmp(gSettings.PromptCaption, "cap", strlen(gSettings.PromptCaption)));
    EXPECT_LE(strlen(gSettings.TargetFolder), 271u);
    // Unattended first byte (the value 1) lies 56 bytes into the block.
    EXPECT_EQ(cut > settingsStart + 56 ? 1u : 0u, gSettings.Unattended) << "cut at " << cut;
  }
}

TEST_F(StartupTest, ModesDeriveTheirFlags) {
  struct Case {
    uint32_t mode;
    const char* runAfter;
    const char* commandA;
    const char* commandB;
    const char* wantRunAfter;
    const char* wantArguments;
    const char* wantCommandA;
    const char* wantCommandB;
    uint32_t wantOverwriteAll;
  } cases[] = {
      {0, "tool.exe|-a -b", "", "", "tool.exe", "-a -b", "", "", 0},
      {0, "tool.exe", "", "", "tool.exe", "", "", "", 0},
      {0, "|args", "", "", "|args", "args", "", "", 0},
      {1, "tool.exe|-a", "x|y", "", "tool.exe|-a", "", "x|y", "", 0},
      {2, "tool.exe|-a", "prog.exe|/s", "", "tool.exe|-a", "/s", "prog.exe", "prog.exe", 1},
      {2, "", "prog.exe|/s", "other.exe|/t", "", "/s", "prog.exe", "other.exe", 1},
  };
  for (const Case& c : cases) {
    PayloadSettings s;
    s.mode = c.mode;
    s.runAfter = c.runAfter;
    s.commandA = c.commandA;
    s.commandB = c.commandB;
    ASSERT_EQ(0, RunPayload(s));
    EXPECT_STREQ(c.wantRunAfter, gSettings.RunAfter) << c.mode << " " << c.runAfter;
    EXPECT_STREQ(c.wantArguments, gShell.runArguments) << c.mode << " " << c.runAfter;
    EXPECT_STREQ(c.wantCommandA, gSettings.CommandA);
    EXPECT_STREQ(c.wantCommandB, gSettings.CommandB);
    EXPECT_EQ(c.wantOverwriteAll, gShell.overwriteAll);
  }
}

TEST_F(StartupTest, TargetFolderDefaultsAndExpands) {
  PayloadSettings s;
  ASSERT_EQ(0, RunPayload(s));
  EXPECT_EQ(dir.Inner() + "\\", gSettings.TargetFolder);  // the program's own folder

  s.targetFolder = "%TEMP%\\\\Setup";
  s.unattended = 1;
  ASSERT_EQ(0, RunPayload(s));
  EXPECT_EQ(tempFolder.Inner() + "\\Setup", gSettings.TargetFolder);
  EXPECT_EQ(1u, gShell.overwriteAll);

  s.mode = 1;  // no expansion outside mode 0
  ASSERT_EQ(0, RunPayload(s));
  EXPECT_STREQ("%TEMP%\\\\Setup", gSettings.TargetFolder);
}

}  // namespace
