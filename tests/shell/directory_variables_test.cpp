// Directory variables at the start of a target folder.
#include "shell/directory_variables.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include "archive/path_utils.h"
#include "tests/support/temp_dir.h"

namespace {

// Checks how a leading %Name% in a target folder becomes a real path, written with backslashes.
// SetUp points TMPDIR, HOME and XDG_CONFIG_HOME at two fresh folders, so the expected paths do not
// depend on the machine; TearDown undoes those three. Most tests go through Expand, while the last
// ones also call the folder and registry lookups directly.
class DirectoryVariables : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("TMPDIR", temp.path().c_str(), 1);
    // Must be read before HOME is replaced below. A std::string cannot be built from a null
    // pointer, hence the check.
    oldHome = getenv("HOME") ? getenv("HOME") : "";
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    // With this unset, %appdata% falls back to .local/share under HOME, as the table below
    // expects.
    unsetenv("XDG_DATA_HOME");
  }
  void TearDown() override {
    unsetenv("TMPDIR");
    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", oldHome.c_str(), 1);
  }
  std::string Expand(const char* text, int* result = nullptr) {
    // The marker shows whether the function wrote to the output at all.
    char out[kPathSize] = "<untouched>";
    int r = ExpandDirectoryVariable(text, out);
    if (result) *result = r;
    return out;
  }
  TempDir temp, home;
  std::string oldHome;
};

TEST_F(DirectoryVariables, OnlyALeadingVariableCountsWhateverItsCase) {
  // The expansion supplies the separator itself: "%Temp%x" gives the folder, a backslash and x,
  // and a bare "%Temp%" ends in a backslash.
  std::string t = temp.Inner() + "\\";
  std::string h = home.Inner();
  struct Case {
    const char* text;
    std::string want;
  } cases[] = {
      {"%temp%\\Setup", t + "Setup"},
      {"%TEMP%\\\\\\Setup", t + "Setup"},  // any number of separators after the variable
      {"%Temp%x", t + "x"},
      {"%Temp%", t},
      {"C:\\%Temp%", "C:\\%Temp%"},
      {"Tools\\%Temp%", "Tools\\%Temp%"},
      {"%Desktop%\\x", "%Desktop%\\x"},
      {"%Documents%\\Letters", h + "\\Documents\\Letters"},
      {"%appdata%\\Tool", h + "\\.local\\share\\Tool"},
      {"%Programs%\\Tool", h + "\\.local\\opt\\Tool"},
      {"%CommonFiles%", h + "\\.local\\lib\\"},
      {"%System%\\x", "\\usr\\bin\\x"},
      {"%Windows%", "\\usr\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, Expand(c.text)) << c.text;
}

TEST_F(DirectoryVariables, EmptyTextLeavesOutputUntouched) {
  int r = 0;
  EXPECT_EQ("<untouched>", Expand("", &r));
  // Empty text counts as success although nothing is written, so callers must set the output
  // beforehand.
  EXPECT_EQ(1, r);
  // Input and output may be the same buffer, even when the expanded path is longer than the text.
  char same[kPathSize] = "%Temp%\\same";
  ASSERT_EQ(1, ExpandDirectoryVariable(same, same));
  EXPECT_EQ(temp.Inner() + "\\same", same);
}

TEST_F(DirectoryVariables, DocumentsFollowTheUserDirsFile) {
  std::filesystem::create_directories(home.path() / "config");
  // The $HOME inside the file is replaced too. Without this file the folder is Documents under
  // HOME.
  WriteText(home / "config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Dokumente\"\n");
  EXPECT_EQ(home.Inner() + "\\Dokumente\\x", Expand("%Documents%\\x"));
}

TEST_F(DirectoryVariables, RegistryFallbackYieldsTheDefault) {
  // There is no registry here: the fallback always answers with its default.
  char out[64];
  // The result is 0 even though out receives the default, so 0 does not mean that out is unset.
  EXPECT_EQ(0, ReadRegistryString(2, "Software\\X", "Personal", "\\usr", out, sizeof out));
  EXPECT_STREQ("\\usr", out);
  // Without a home, the user's folders come from that fallback: the Windows folder.
  unsetenv("HOME");
  EXPECT_EQ(1, GetSpecialFolder(0, 0x05, out, sizeof out));
  EXPECT_STREQ("\\usr", out);
  // An unknown folder number is reported as 0 rather than answered with a default.
  EXPECT_EQ(0, GetSpecialFolder(0, 0x99, out, sizeof out));
}

}  // namespace
