// The language section's escapes and the INI reading rules it relies on.
#include <gtest/gtest.h>

#include "platform/platform.h"
#include "shell/language_table.h"
#include "tests/support/language.h"
#include "tests/support/temp_dir.h"

namespace {

// Follows a language text from its INI line to the finished message. UnescapeText turns the
// written escapes into control characters, IniTest writes a small file and reads one key back, and
// the LanguageTable tests load whole sections with LoadLanguageTable before asking LangText for
// entries. The last test feeds such texts to the message formatter.
TEST(UnescapeText, ConvertsOnlyNewlineAndTab) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {
      {"a\\nb", "a\r\nb"},
      {"a\\tb", "a\tb"},
      {"a\\rb", "a\\rb"},
      {"100\\\\n", "100\\\r\n"},  // a doubled backslash before n still yields CR LF
      {"\\", "\\"},
      {"end\\", "end\\"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // The conversion works in place, which needs a writable copy. It never lengthens the text: \n
    // becomes two characters and \t one.
    char buf[64];
    strcpy(buf, c.in);
    UnescapeText(buf);
    EXPECT_STREQ(c.out, buf) << c.in;
  }
}

class IniTest : public ::testing::Test {
 protected:
  std::string Read(const std::string& ini, const char* section, const char* key, int size = 2047) {
    WriteText(dir / "t.ini", ini);
    std::vector<char> out((size_t)size);
    // The default differs from every value in the tables, so a missing key can be told from a key
    // with an empty value, which reads as "".
    ReadProfileString(section, key, "<default>", out.data(), size, dir.Inner("t.ini").c_str());
    return out.data();
  }
  TempDir dir;
};

TEST_F(IniTest, ReaderRules) {
  struct Case {
    const char* ini;
    const char* section;
    const char* key;
    const char* want;
  } cases[] = {
      {"[Data]\r\n7 = seven\r\n", "data", "7", "seven"},          // section without case
      {"[data]\r\nKey=v\r\n", "data", "KEY", "v"},                  // key without case
      {"[data]\r\n  7 \t=  spaced out \t\r\n", "data", "7", "spaced out"},
      {"[data]\r\n07 = leading zero\r\n", "data", "7", "<default>"},  // keys are text
      {"[other]\r\n7 = x\r\n[data]\r\n8 = y\r\n", "data", "7", "<default>"},
      {"[data]\r\n7 = first\r\n7 = second\r\n", "data", "7", "first"},
      {"[data]\n7 = unix line ends\n", "data", "7", "unix line ends"},
      {"[data]\r\n7 = \"quoted\"\r\n", "data", "7", "quoted"},
      {"[data]\r\n; 7 = comment\r\n", "data", "7", "<default>"},
      {"[data]\r\n7 = a = b\r\n", "data", "7", "a = b"},
      {"[data]\r\n7 =\r\n", "data", "7", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, Read(c.ini, c.section, c.key)) << c.ini;
}

TEST_F(IniTest, LongValuesAreCutTo2046Characters) {
  std::string value(3000, 'v');
  // The buffer of 2047 bytes holds 2046 characters and the terminator; the rest of the value is
  // dropped without an error.
  EXPECT_EQ(std::string(2046, 'v'), Read("[data]\r\n0 = " + value + "\r\n", "data", "0"));
}

TEST(LanguageTable, ShippedEnglishSectionIsComplete) {
  TempDir dir;
  WriteText(dir / "en.ini", EnglishLanguage());
  ASSERT_EQ(1, LoadLanguageTable(dir.Inner("en.ini").c_str()));
  EXPECT_STREQ("Ok", LangText(kLangOk));
  EXPECT_STREQ("%3!d! Bytes\r\nlast modified %1, %2", LangText(kLangSizeInBytes));
  EXPECT_STREQ("Orvex Self Extractor - %s", LangText(kLangMainTitle));
  for (int i = 0; i < kLangStringCount; i++) EXPECT_STRNE("", LangText(i)) << i;
}

TEST(LanguageTable, EveryKeyIsRequired) {
  TempDir dir;
  // One missing key, whether at the start, in the middle or near the end, makes the whole load
  // fail.
  for (int missing : {0, 40, 73}) {
    WriteText(dir / "l.ini", LanguageWithout(missing));
    EXPECT_EQ(0, LoadLanguageTable(dir.Inner("l.ini").c_str())) << missing;
  }
  std::string empty = EnglishLanguage();
  // The leading CR LF ties the match to the start of a line. If the shipped wording changes, find
  // returns npos and replace throws instead of testing an unchanged section.
  size_t at = empty.find("\r\n35 = CRC-Error.");
  // The key stays but its value is empty. The reader accepts that and returns "", yet the table
  // must refuse it just like a missing key.
  empty.replace(at, strlen("\r\n35 = CRC-Error."), "\r\n35 =");
  WriteText(dir / "e.ini", empty);
  EXPECT_EQ(0, LoadLanguageTable(dir.Inner("e.ini").c_str()));
}

// A formatted text may ask only for what the program passes it, at its place: anything more
// would read memory that is no argument (a "%s" in text 13 took the file count for a pointer).
TEST(LanguageTable, FormattedTextsAskOnlyForWhatIsPassed) {
  struct Case {
    LanguageString index;
    const char* text;
    int fits;
  } cases[] = {
      {kLangEntriesDone, "%s: %lu file(s)/folder(s) extracted/tested.", 1},
      {kLangEntriesDone, "%lu", 0},                   // a number where the name is passed
      {kLangEntriesDone, "%s: %s", 0},                // the count taken for a pointer
      {kLangEntriesDone, "%s", 1},                    // fewer than passed: the rest is not read
      {kLangEntriesDone, "%s %lu %lu", 0},            // one more than passed
      {kLangEntriesDone, "%s: %5lu, 100%%", 1},       // width digits and %% take nothing
      {kLangEntriesDone, "%s %n", 0},
      {kLangEntriesDone, "%*s", 0},                   // '*' takes an argument
      {kLangEntriesDone, "%s trailing %", 1},
      {kLangOtherError, "Error (%u) in %s.", 1},
      {kLangOtherError, "Error (%x) in %s.", 1},      // another integer of the same size
      {kLangOtherError, "Error (%lu) in %s.", 0},     // a long where an int is passed
      {kLangExtracting, "Extracting %s (%ld %%)", 1},
      {kLangExtracting, "Extracting %s (%d %%)", 0},
      {kLangSizeInBytes, "%3!d! Bytes\r\nlast modified %1, %2", 1},
      {kLangSizeInBytes, "%2 %1 %3!u!", 1},           // inserts in any order
      {kLangSizeInBytes, "%3 Bytes", 0},              // the number as a text insert
      {kLangSizeInBytes, "%1!d!", 0},
      {kLangSizeInBytes, "%4", 0},                    // an insert that is not passed
      {kLangFileExists, "File '%1' exists.", 1},
      {kLangFileExists, "File '%2' exists.", 0},
      {kLangFileExists, "%99", 0},
      {kLangFileExists, "100%% %n%0 %1", 1},
      {kLangSignatureBroken, "100% sure? %s %n", 1},  // not formatted: shown as it is
  };
  for (const Case& c : cases) EXPECT_EQ(c.fits, LanguageTextFits(c.index, c.text)) << c.index << " " << c.text;
}

TEST(LanguageTable, TextAskingForMoreThanPassedFailsTheLoad) {
  TempDir dir;
  std::string bad = EnglishLanguage();
  const std::string line = "13 = %s: %lu file(s)/folder(s) extracted/tested.";
  size_t at = bad.find(line);
  ASSERT_NE(std::string::npos, at);
  bad.replace(at, line.size(), "13 = %s%s%s%s");
  WriteText(dir / "bad.ini", bad);
  EXPECT_EQ(0, LoadLanguageTable(dir.Inner("bad.ini").c_str()));
}

// The texts that the size and date lines of the replace prompt produce.
TEST(LanguageTable, MessageFormattingOfSizeLines) {
  char out[272];
  // Placeholders pick arguments by number, not by their order in the text: the size comes third
  // here but is printed first.
  uintptr_t args[3] = {(uintptr_t) "Friday, December 18, 2026", (uintptr_t) "15:40", 1023};
  FormatMessageText(out, sizeof out, "%3!d! Bytes\r\nlast modified %1, %2", args);
  EXPECT_STREQ("1023 Bytes\r\nlast modified Friday, December 18, 2026, 15:40", out);
  // Integer division drops the fraction, so 1.5 KB is shown as 1 KB.
  args[2] = 1536 / 1024;
  FormatMessageText(out, sizeof out, "%3!d! KB\r\nlast modified %1, %2", args);
  EXPECT_STREQ("1 KB\r\nlast modified Friday, December 18, 2026, 15:40", out);
}

}  // namespace
