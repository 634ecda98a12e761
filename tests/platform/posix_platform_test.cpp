// The Linux layer of the Windows services: code pages, formatting, names on disk, attributes,
// program start.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/platform.h"
#include "tests/support/temp_dir.h"

namespace {

// Pins the exact bytes, return values and attributes that the platform functions give on Linux.
// Text tests compare a filled buffer with a literal; file tests work in a TempDir of their own and
// check the result through std::filesystem or a second platform call. The tests share no state, so
// they can run in any order.
TEST(Formatting, PrintfLike) {
  char out[1100];
  struct Case {
    // A std::string, so each row keeps its own copy: the comma expression fills out first, then
    // out is copied before the next row overwrites it.
    std::string got;
    const char* want;
  } cases[] = {
      {(FormatText(out, sizeof out, "%s: %lu file(s)", "setup.exe", 3ul), out), "setup.exe: 3 file(s)"},
      {(FormatText(out, sizeof out, "Error (%u) in %s.", 9009u, "a.exe"), out), "Error (9009) in a.exe."},
      {(FormatText(out, sizeof out, "%ld %%", -5l), out), "-5 %"},
      {(FormatText(out, sizeof out, "[%5s|%-3d|%03u]", "ab", 7, 9u), out), "[   ab|7  |009]"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, c.got);
  std::string longText(2000, 'x');
  // out holds 1100 bytes, so the cut at 1024 comes from the function and not from the buffer.
  EXPECT_EQ(1024, FormatText(out, sizeof out, "%s", longText.c_str()));  // the system's limit
  char small[8];
  // The result counts the characters stored, not the nine that were wanted: eight bytes hold seven
  // and the terminator.
  EXPECT_EQ(7, FormatText(small, sizeof small, "%s", "truncated"));
  EXPECT_STREQ("truncat", small);
}

TEST(Formatting, MessageStyle) {
  char out[272];
  // Strings travel as pointers and numbers as plain values in one array. The same -42 prints as
  // 4294967254 (2^32 - 42) under !u!, which looks at the low 32 bits only.
  uintptr_t args[3] = {(uintptr_t) "one", (uintptr_t) "two", (uintptr_t)-42};
  FormatMessageText(out, sizeof out, "%2 %1 %3!d! 100%% %3!u!", args);
  EXPECT_STREQ("two one -42 100% 4294967254", out);
  // %n becomes CR LF, and %0 ends the text, so " ignored" is dropped.
  FormatMessageText(out, sizeof out, "File '%1' already exists.%nNext%0 ignored", args);
  EXPECT_STREQ("File 'one' already exists.\r\nNext", out);
}

TEST(CodePages, OemAndUtf16ToAnsi) {
  char oem[] = "\x84\x94\x81\xE1 \x9B\xC4";  // ae oe ue sz, cent, a line-drawing dash
  OemToAnsiInPlace(oem, -1);
  EXPECT_STREQ("\xE4\xF6\xFC\xDF \xA2-", oem);
  // Little-endian units: A, U+00E4, U+20AC, U+043A, the pair D800 DC00, z. Seven units give six
  // characters because the pair collapses into a single question mark.
  const uint8_t utf16[] = {'A', 0, 0xE4, 0, 0xAC, 0x20, 0x3A, 0x04, 0, 0xD8, 0, 0xDC, 'z', 0};
  char out[16];
  EXPECT_EQ(6, Utf16ToAnsi(utf16, sizeof utf16, out, sizeof out));
  EXPECT_STREQ("A\xE4\x80\x3F\x3Fz", out);  // euro is 0x80; Cyrillic and the pair have no 1252 form
  EXPECT_EQ(2, Utf16ToAnsi(utf16, sizeof utf16, out, 3));
}

TEST(CodePages, UpperCase1252) {
  // The last bytes rule out simply subtracting 0x20: 0xFF maps to 0x9F and 0x9A to 0x8A, while
  // 0xF7 would turn into the multiplication sign 0xD7.
  char text[] = "abc\xE4\xF6\xFC\xFF\x9A\xF7\xDF";
  CharUpperText(text);
  EXPECT_STREQ("ABC\xC4\xD6\xDC\x9F\x8A\xF7\xDF", text);  // division sign and sharp s stay
}

TEST(NamesOnDisk, Cp1252NamesBecomeUtf8) {
  TempDir dir;
  // The literal is split before the e because a hex escape takes every hex digit that follows it.
  std::string inner = dir.Inner("Gr\xFC\xDF" "e \x80.txt");
  FileHandle h = FileOpen(inner.c_str(), "wb");
  ASSERT_NE(kInvalidFile, h);
  FileClose(h);
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "Gr\xC3\xBC\xC3\x9F" "e \xE2\x82\xAC.txt"));
  FindRecord r;
  // The search has to turn the UTF-8 name on disk back into code page 1252, or callers could not
  // reopen what they found.
  ASSERT_EQ(1, FindFirst(inner.c_str(), &r));
  EXPECT_STREQ("Gr\xFC\xDF" "e \x80.txt", r.name);
  EXPECT_EQ(kInvalidFile, FileOpen("C:\\Windows\\win.ini", "rb"));  // no drives here
}

TEST(Attributes, ReadOnlyHiddenAndFolders) {
  TempDir dir;
  WriteText(dir / ".hidden", "x");
  WriteText(dir / "plain", "x");
  // The leading dot alone makes a file hidden; nothing had set that attribute.
  EXPECT_EQ(kAttrArchive | kAttrHidden, FileGetAttributes(dir.Inner(".hidden").c_str()));
  EXPECT_EQ(0u, FileSetAttributes(dir.Inner("plain").c_str(), kAttrReadOnly | kAttrArchive));
  EXPECT_EQ(kAttrArchive | kAttrReadOnly, FileGetAttributes(dir.Inner("plain").c_str()));
  // Setting replaces the earlier state: leaving out kAttrReadOnly makes the file writable again.
  EXPECT_EQ(0u, FileSetAttributes(dir.Inner("plain").c_str(), kAttrArchive));
  EXPECT_EQ(kAttrArchive, FileGetAttributes(dir.Inner("plain").c_str()));
  EXPECT_EQ(kAttrDirectory, FileGetAttributes(dir.Inner().c_str()));
  EXPECT_EQ(kAttrInvalid, FileGetAttributes(dir.Inner("none").c_str()));
  EXPECT_NE(0u, FileSetAttributes(dir.Inner("none").c_str(), kAttrArchive));
}

TEST(Links, ReportedAsWindowsDoesAndNeverFollowed) {
  TempDir dir;
  TempDir outside;
  WriteText(outside / "victim", "keep");
  chmod((outside / "victim").c_str(), 0644);
  std::filesystem::create_directory(outside.path() / "dir");
  symlink((outside / "victim").c_str(), (dir / "filelink").c_str());
  symlink((outside / "dir").c_str(), (dir / "dirlink").c_str());
  symlink((outside / "missing").c_str(), (dir / "dangling").c_str());
  struct Case {
    const char* name;
    uint32_t attributes;  // a link itself, marked, with what it points to
  } cases[] = {
      {"filelink", kAttrArchive | kAttrReparsePoint},
      {"dirlink", kAttrDirectory | kAttrReparsePoint},
      {"dangling", kAttrArchive | kAttrReparsePoint},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::string inner = dir.Inner(c.name);
    EXPECT_EQ(c.attributes, FileGetAttributes(inner.c_str()));
    FindRecord found;
    ASSERT_EQ(1, FindFirst(inner.c_str(), &found));  // a dangling link exists too
    EXPECT_EQ(c.attributes, found.attributes);
    EXPECT_NE(0u, FileSetAttributes(inner.c_str(), kAttrReadOnly));  // refused, not followed
    EXPECT_EQ(kInvalidFile, FileOpen(inner.c_str(), "w"));
  }
  EXPECT_EQ("keep", ReadText(outside / "victim"));
  struct stat st;
  ASSERT_EQ(0, stat((outside / "victim").c_str(), &st));
  EXPECT_EQ(0644u, st.st_mode & 0777);
  ASSERT_EQ(0, stat((outside / "dir").c_str(), &st));
  EXPECT_TRUE(st.st_mode & S_IWUSR);
  EXPECT_FALSE(std::filesystem::exists(outside / "missing"));

  // Folders below the target: made or entered one at a time; a link on the way is refused and
  // named, and nothing is made through it.
  std::filesystem::create_directories(dir.path() / "real/sub");
  struct Walk {
    const char* below;
    int result;
    const char* offender;
  } walks[] = {
      {"real\\sub\\new\\newer", kFolderOk, ""},
      {"dirlink\\x", kFolderLinkMet, "dirlink"},
      {"real\\sub\\..\\..\\dirlink\\y", kFolderLinkMet, "real\\sub\\..\\..\\dirlink"},
      {"dangling\\z", kFolderLinkMet, "dangling"},
      {"filelink\\z", kFolderLinkMet, "filelink"},
  };
  size_t base = dir.Inner().size();
  for (const Walk& w : walks) {
    SCOPED_TRACE(w.below);
    std::string path = dir.Inner() + "\\" + w.below;
    OutputFolder folder;
    char offender[kLongPathSize];
    EXPECT_EQ(w.result, FolderOpenBelow(path.c_str(), base, &folder, offender, sizeof offender));
    if (w.result == kFolderOk) {
      FileHandle h = FileCreateNewIn(&folder, "file");
      ASSERT_NE(kInvalidFile, h);
      EXPECT_EQ(kInvalidFile, FileCreateNewIn(&folder, "file"));  // exclusive
      EXPECT_EQ(1, FileCommitIn(&folder, h, "file", "final", kAttrReadOnly, 0));
      FolderClose(&folder);
      EXPECT_TRUE(std::filesystem::exists(dir.path() / "real/sub/new/newer/final"));
    } else {
      EXPECT_EQ(dir.Inner(w.offender), offender);
    }
  }
  EXPECT_TRUE(std::filesystem::is_empty(outside / "dir"));
  EXPECT_FALSE(std::filesystem::exists(outside / "missing"));
}

TEST(Time, DosDateTimeRoundTrip) {
  uint64_t ft = 0;
  // A DOS date packs year - 1980, month and day, so 46 means 2026. The time stores seconds in
  // steps of two, so 6 comes back as 12.
  uint16_t date = (uint16_t)(46 << 9 | 12 << 5 | 18), time = (uint16_t)(15 << 11 | 40 << 5 | 6);
  ASSERT_EQ(1, DosDateTimeToFileTime(date, time, &ft));
  CalendarTime c;
  ASSERT_EQ(1, FileTimeToCalendar(ft, &c));
  EXPECT_EQ(2026, c.year);
  EXPECT_EQ(5, c.dayOfWeek);  // a Friday
  EXPECT_EQ(12, c.second);
  uint16_t d2, t2;
  ASSERT_EQ(1, FileTimeToDosDateTime(ft, &d2, &t2));
  EXPECT_EQ(date, d2);
  EXPECT_EQ(time, t2);
  EXPECT_EQ(0, DosDateTimeToFileTime((uint16_t)(46 << 9 | 2 << 5 | 30), 0, &ft));  // 30 February
  char text[100];
  // Fills ft again, so the texts below do not depend on what the rejected date left in it.
  DosDateTimeToFileTime(date, time, &ft);
  FormatLongDate(ft, text, sizeof text);
  EXPECT_STREQ("Friday, December 18, 2026", text);
  FormatTimeOfDay(ft, 0, text, sizeof text);
  EXPECT_STREQ("15:40", text);
}

TEST(Programs, StartedWithArgumentsWithoutAShell) {
  TempDir dir;
  std::string script = dir / "prog";
  // Writes each argument followed by a bar into "out" beside the script, which makes the argument
  // boundaries visible.
  WriteText(script, "#!/bin/sh\nprintf '%s|' \"$@\" > \"$(dirname \"$0\")/out\"\n");
  chmod(script.c_str(), 0755);
  // Blanks separate arguments and double quotes group them. A shell would run the $( ) part and
  // end the command at the semicolon; here both must arrive as plain text.
  intptr_t r = OpenProgram(0, dir.Inner("prog").c_str(), "-a \"two words\" $(rm -rf x) ;");
  EXPECT_GT(r, 32);
  // The program runs on its own after OpenProgram returns, so this polls for up to two seconds.
  for (int i = 0; i < 200 && !std::filesystem::exists(dir / "out"); i++) usleep(10000);
  // The redirection creates "out" before printf writes to it; the pause gives the text time to
  // arrive.
  usleep(20000);
  EXPECT_EQ("-a|two words|$(rm|-rf|x)|;|", ReadText(dir / "out"));
  EXPECT_LE(OpenProgram(0, dir.Inner("missing").c_str(), ""), 32);
}

}  // namespace
