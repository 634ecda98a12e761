// The Windows platform layer against the system it wraps, run under Wine: files and their
// sharing, 64-bit positions, attributes and times, the time and locale conversions, places,
// registry, code pages and the two formatters. Prints one line per check; the exit code is the
// number of failed checks.
#include <windows.h>

#include <stdio.h>
#include <string.h>

#include <string>

#include "platform/platform.h"

namespace {

// Raised by Check, Same and Equal. A failed check does not stop the run, so the checks after it
// still execute and add to the count.
int gFailed = 0;

std::string Show(const std::string& s) {
  std::string out;
  // The loop variable must be unsigned: as a signed char, 0xDF would be negative and print as
  // \xFFFFFFDF, which does not fit in b.
  for (unsigned char c : s) {
    char b[8];
    if (c < 0x20 || c > 0x7E) snprintf(b, sizeof b, "\\x%02X", c), out += b;
    else out += (char)c;
  }
  return out;
}

void Check(bool ok, const char* what) {
  printf("%s %s\n", ok ? "ok  " : "FAIL", what);
  if (!ok) gFailed++;
}

void Same(const std::string& got, const std::string& want, const char* what) {
  bool ok = got == want;
  printf("%s %s: \"%s\"", ok ? "ok  " : "FAIL", what, Show(got).c_str());
  if (!ok) printf(", expected \"%s\"", Show(want).c_str()), gFailed++;
  printf("\n");
}

void Equal(long long got, long long want, const char* what) {
  bool ok = got == want;
  printf("%s %s: %lld", ok ? "ok  " : "FAIL", what, got);
  if (!ok) printf(", expected %lld", want), gFailed++;
  printf("\n");
}

// Set once by main before the first group runs; In builds paths from it, so it must not be called
// earlier.
std::string gDir;  // a fresh folder under the temporary folder
std::string In(const char* name) { return gDir + "\\" + name; }

void Files() {
  std::string a = In("a.bin");
  FileHandle w = FileOpen(a.c_str(), "wb");
  Check(w != kInvalidFile, "'w' creates a file");
  Equal(FileWrite("hello", 5, w), 5, "write count");
  // 'w' lets others read, not write: a second writer is refused, a reader admitted.
  FileHandle w2 = FileOpen(a.c_str(), "wb");
  Check(w2 == kInvalidFile, "a second 'w' on an open 'w' file is refused");
  FileHandle r = FileOpen(a.c_str(), "rb");
  Check(r != kInvalidFile, "'r' opens a file that a 'w' handle holds");
  Equal(FileGetSize(r), 5, "size seen by the reader");
  Equal(FileClose(w), 1, "close");
  Equal(FileClose(r), 1, "close the reader");
  Check(FileOpen(a.c_str(), "xb") == kInvalidFile, "mode 'x' is refused");
  Check(FileOpen(In("missing").c_str(), "rb") == kInvalidFile, "'r' of a missing file fails");
  Check(FileOpen(In("missing").c_str(), "vb") == kInvalidFile, "'v' of a missing file fails");

  r = FileOpen(a.c_str(), "rb");
  char buf[16] = {};
  Equal(FileSeek(r, 2, kSeekFromStart), 2, "seek from the start");
  Equal(FileTell(r), 2, "tell");
  Equal(FileRead(buf, sizeof buf, r), 3, "read to the end");
  Same(std::string(buf, 3), "llo", "bytes read");
  Equal(FileRead(buf, sizeof buf, r), 0, "read at the end");
  Equal(FileSeek(r, -1, kSeekFromCurrent), 4, "seek back from the current position");
  Equal(FileSeek(r, 0, kSeekFromEnd), 5, "seek to the end");
  Equal(FileSeek(r, -10, kSeekFromStart), -1, "seek before the start fails");
  // Positions beyond 32 bits travel in two halves; all ones in the low half is no failure.
  Equal(FileSeek(r, 0xFFFFFFFFll, kSeekFromStart), 0xFFFFFFFFll, "seek to 4 GiB - 1");
  Equal(FileSeek(r, 5ll << 30, kSeekFromStart), 5ll << 30, "seek to 5 GiB");
  Equal(FileTell(r), 5ll << 30, "tell at 5 GiB");
  FileClose(r);
  Equal(FileWrite("x", 1, kInvalidFile), -1, "write to the invalid handle");
  Equal(FileRead(buf, 1, kInvalidFile), -1, "read from the invalid handle");
  Equal(FileGetSize(kInvalidFile), -1, "size of the invalid handle");
  Equal(FileClose(kInvalidFile), 0, "close of the invalid handle");

  // 'b' replaces and reads back; 'v' writes into an existing file without truncating.
  FileHandle b = FileOpen(a.c_str(), "b");
  FileWrite("abcdef", 6, b);
  FileSeek(b, 0, kSeekFromStart);
  Equal(FileRead(buf, 6, b), 6, "'b' reads what it wrote");
  FileClose(b);
  FileHandle v = FileOpen(a.c_str(), "v");
  FileWrite("XY", 2, v);
  Equal(FileGetSize(v), 6, "'v' keeps the file's length");
  FileClose(v);

  FileHandle n = FileCreateNew(a.c_str());
  Check(n == kInvalidFile, "create-new refuses an existing name");
  n = FileCreateNew(In("new.tmp").c_str());
  Check(n != kInvalidFile, "create-new makes a new file");
  FileClose(n);

  uint32_t attr = FileGetAttributes(a.c_str());
  Check(attr != kAttrInvalid && (attr & kAttrArchive), "new files carry the archive attribute");
  Equal(FileSetAttributes(a.c_str(), kAttrReadOnly | kAttrHidden), 0, "set read-only and hidden");
  Equal(FileGetAttributes(a.c_str()) & (kAttrReadOnly | kAttrHidden), kAttrReadOnly | kAttrHidden,
        "attributes read back");
  Equal(FileSetAttributes(a.c_str(), kAttrArchive), 0, "reset to archive");
  Equal(FileSetAttributes(In("missing").c_str(), kAttrArchive), ERROR_FILE_NOT_FOUND,
        "attributes of a missing file: the system error");
  Equal(FileGetAttributes(In("missing").c_str()), kAttrInvalid, "attributes of a missing file");

  // 2024-03-05 14:07:08 UTC, whole seconds.
  const uint64_t t = 133541212280000000ull;
  w = FileOpen(a.c_str(), "wb");
  FileWrite("0123456789", 10, w);
  Equal(FileSetWriteTime(w, t), 0, "set the last-write time");
  FileClose(w);
  FindRecord fr;
  Equal(FindFirst(a.c_str(), &fr), 1, "find-first of a file");
  Equal((long long)fr.writeTime, (long long)t, "last-write time found");
  Equal((long long)fr.size, 10, "size found");
  Same(fr.name, "a.bin", "name found");
  Check(!(fr.attributes & kAttrDirectory), "a file is no directory");
  Equal(FindFirst(In("missing").c_str(), &fr), 0, "find-first of a missing file");

  std::string d = In("sub");
  Equal(DirCreate(d.c_str()), 1, "create a folder");
  Equal(DirCreate(d.c_str()), 0, "create an existing folder");
  Check(FileOpen(d.c_str(), "rb") == kInvalidFile, "a folder does not open as a file");
  Check(FindFirst(d.c_str(), &fr) && (fr.attributes & kAttrDirectory), "find-first of a folder");
  Equal(FileDelete(a.c_str()), 1, "delete");
  Equal(FileDelete(a.c_str()), 0, "delete a missing file");
}

void Times() {
  uint64_t ft;
  // 2024-03-05 14:07:08 as MS-DOS date and time.
  const uint16_t date = (44 << 9) | (3 << 5) | 5, time = (14 << 11) | (7 << 5) | 4;
  // MS-DOS years count from 1980, so 44 is 2024, and seconds are stored halved, so 4 is 8 seconds.
  // Only an even second survives the round trip below unchanged.
  Equal(DosDateTimeToFileTime(date, time, &ft), 1, "MS-DOS date and time to file time");
  // File times count 100 ns steps from 1601. This one is 13354121228 seconds; less the 11644473600
  // seconds between 1601 and 1970, that is Unix time 1709647628.
  Equal((long long)ft, 133541212280000000ll, "file time of 2024-03-05 14:07:08");
  CalendarTime c;
  Equal(FileTimeToCalendar(ft, &c), 1, "file time to calendar");
  // Days of the week count from Sunday as 0, so Tuesday is 2.
  Check(c.year == 2024 && c.month == 3 && c.day == 5 && c.dayOfWeek == 2 && c.hour == 14 &&
            c.minute == 7 && c.second == 8,
        "calendar fields (a Tuesday)");
  uint16_t d2, t2;
  Equal(FileTimeToDosDateTime(ft, &d2, &t2), 1, "back to MS-DOS");
  Check(d2 == date && t2 == time, "MS-DOS date and time round trip");
  // The month field is four bits wide, so 13 can be encoded and has to be refused by its value.
  Equal(DosDateTimeToFileTime((44 << 9) | (13 << 5) | 5, 0, &ft), 0, "month 13 is refused");
  // The tests run with TZ=UTC: local time is UTC.
  uint64_t u;
  Equal(LocalFileTimeToUtc(133541212280000000ull, &u), 1, "local to UTC");
  Equal((long long)u, 133541212280000000ll, "local equals UTC under TZ=UTC");
  Equal(UtcFileTimeToLocal(u, &ft), 1, "UTC to local");
  Check(CurrentUtcFileTime() > 133541212280000000ull, "the clock is after 2024");

  char out[128];
  int n = FormatLongDate(133541212280000000ull, out, sizeof out);
  Same(out, "Tuesday, March 5, 2024", "long date (en-US)");
  Equal(n, (long long)strlen(out), "long date length");
  FormatTimeOfDay(133541212280000000ull, 0, out, sizeof out);
  Same(out, "2:07 PM", "time without seconds");
  FormatTimeOfDay(133541212280000000ull, 1, out, sizeof out);
  Same(out, "2:07:08 PM", "time with seconds");
  // A date that does not fit gives 0 rather than a cut text, unlike the formatters checked in
  // Formats.
  Equal(FormatLongDate(133541212280000000ull, out, 5), 0, "long date into a short buffer");
}

bool EndsWith(const std::string& s, const std::string& tail) {
  // The size test comes first, because the pointer arithmetic would otherwise land before the
  // start of a shorter string. The comparison ignores case, as Windows paths may come back in
  // either.
  return s.size() >= tail.size() && !lstrcmpiA(s.c_str() + s.size() - tail.size(), tail.c_str());
}

void Places() {
  char p[kPathSize];
  Check(GetModulePath(p, sizeof p) && EndsWith(p, "\\platform_check.exe"), "module path");
  Check(GetModulePath(p, 5) == 0, "module path into a short buffer fails");
  Check(GetTempFolder(p, sizeof p) && EndsWith(p, "\\"), "temporary folder ends with '\\'");
  // This changes the working directory of the whole process. Later groups are unaffected because
  // they build their file names from gDir.
  Check(SetCurrentFolder(gDir.c_str()) == 1, "set the current folder");
  Check(GetCurrentFolder(p, sizeof p) && !lstrcmpiA(p, gDir.c_str()), "current folder read back");
  Check(SetCurrentFolder(In("missing").c_str()) == 0, "set a missing current folder fails");
  Check(GetSystemFolder(p, sizeof p) && EndsWith(p, "\\system32"), "system folder");
  Check(GetWindowsFolder(p, sizeof p) && EndsWith(p, "\\windows"), "Windows folder");
  const int folders[] = {0x05, 0x1C, 0x24, 0x25, 0x26, 0x2B};
  for (int csidl : folders) {
    char what[64];
    snprintf(what, sizeof what, "shell folder 0x%02X is a folder", csidl);
    // The separate comparison with kAttrInvalid is needed because an error value may itself have
    // the directory bit set, and a failed lookup would then pass as a folder.
    Check(GetShellFolder(csidl, p, sizeof p) && (FileGetAttributes(p) & kAttrDirectory) &&
              FileGetAttributes(p) != kAttrInvalid,
          what);
  }
  Check(GetShellFolder(0x0A, p, sizeof p) == 0, "the recycle bin (virtual) has no path");

  const char* cv = "Software\\Microsoft\\Windows\\CurrentVersion";
  // The 16 characters compared are exactly "C:\Program Files", so a folder name that continues
  // after them, such as one ending in " (x86)", passes too.
  Check(RegistryQueryString(kRegLocalMachine, cv, "ProgramFilesDir", p, sizeof p) == 1 &&
            !strncmp(p, "C:\\Program Files", 16),
        "registry: ProgramFilesDir");
  // p still holds the path from the check above, so an empty first character proves that the call
  // cleared the buffer.
  Check(RegistryQueryString(kRegLocalMachine, cv, "NoSuchValue", p, sizeof p) == 0 && !p[0],
        "registry: missing value gives 0 and empty text");
  Check(RegistryQueryString(kRegCurrentUser, "Software\\NoSuchKey", "x", p, sizeof p) == 0,
        "registry: missing key");
  Check(RegistryQueryString(kRegLocalMachine, cv, "ProgramFilesDir", p, 4) == 0,
        "registry: a value longer than the buffer is refused");
}

void Text() {
  // The literal is split after \xDF because a hex escape takes in every hex digit that follows,
  // and the letter e is one.
  char s[] = "stra\xDF" "e \xE4\xF6\xFC \xFF";
  CharUpperText(s);
  // Most accented letters here move down by 0x20, as E4 does to C4. The last one cannot: FF less
  // 0x20 is DF, the sharp s, and its capital sits at 9F.
  Same(s, "STRA\xDF" "E \xC4\xD6\xDC \x9F", "upper-casing in 1252 (sharp s stays)");
  // The cast keeps a signed char from turning 0x8A into -118, which would not equal 138.
  Equal((unsigned char)CharUpper1252('\x9A'), 0x8A, "upper of s caron");
  const char* t = "ab";
  Check(CharNextPtr(t) == t + 1 && CharNextPtr(t + 2) == t + 2, "next stops at the terminator");
  Check(CharPrevPtr(t, t + 2) == t + 1 && CharPrevPtr(t, t) == t, "previous stops at the start");
  char oem[] = "\x81\x84\x94\xE1 x";
  // A length of -1 converts up to the terminator; the call below passes 1 and must leave the
  // second byte alone.
  OemToAnsiInPlace(oem, -1);
  Same(oem, "\xFC\xE4\xF6\xDF x", "OEM 437 to ANSI");
  char part[] = "\x81\x81";
  OemToAnsiInPlace(part, 1);
  Same(part, "\xFC\x81", "OEM to ANSI of the first byte only");

  const uint8_t u16[] = {'A', 0, 0xE9, 0, 0xAC, 0x20, 0x2D, 0x4E};  // A e-acute euro U+4E2D
  char out[16];
  // The input length is in bytes, so eight bytes are four characters. The count leaves out the
  // terminator, which still needs room: a buffer of 3 holds two characters.
  Equal(Utf16ToAnsi(u16, sizeof u16, out, sizeof out), 4, "UTF-16 to ANSI count");
  Same(out, "A\xE9\x80?", "UTF-16 to ANSI (no 1252 character: '?')");
  Equal(Utf16ToAnsi(u16, sizeof u16, out, 3), 2, "UTF-16 to ANSI cut to the buffer");
  Same(out, "A\xE9", "cut text");
  Equal(Utf16ToAnsi(u16, 0, out, sizeof out), 0, "empty UTF-16");

  std::string ini = In("t.ini");
  FileHandle h = FileOpen(ini.c_str(), "wb");
  // The first section has a key of the same name with another value, so a reader that ignored
  // sections would return "no".
  const char text[] = "[other]\r\nkey=no\r\n[Data]\r\n  Key  =  some value  \r\nq=\"quoted\"\r\n";
  FileWrite(text, sizeof text - 1, h);
  FileClose(h);
  char v[64];
  Equal(ReadProfileString("data", "KEY", "def", v, sizeof v, ini.c_str()), 10, "profile length");
  Same(v, "some value", "profile value, blanks dropped, names without case");
  ReadProfileString("Data", "q", "", v, sizeof v, ini.c_str());
  Same(v, "quoted", "profile value loses its quotes");
  ReadProfileString("Data", "missing", "def", v, sizeof v, ini.c_str());
  Same(v, "def", "profile default");
  // Five bytes hold four characters and the terminator, which leaves "some" of "some value".
  Equal(ReadProfileString("Data", "Key", "", v, 5, ini.c_str()), 4, "profile value cut");
  Same(v, "some", "cut profile value");
}

void Formats() {
  char out[2048];
  FormatText(out, sizeof out, "%s|%d|%u|%lu|%x|%X|%05d|%-4s|%c|%%", "ab", -5, 7u, 8ul, 255u, 255u,
             42, "x", 'z');
  Same(out, "ab|-5|7|8|ff|FF|00042|x   |z|%", "printf-like conversions");
  // The text "-5-7" has four characters and fills the buffer of 5 together with its terminator;
  // the next call has room for only two.
  Equal(FormatText(out, 5, "%d-%u", -5, 7u), 4, "fits exactly");
  Equal(FormatText(out, 3, "%d-%u", -5, 7u), 2, "cut to the buffer");
  Same(out, "-5", "cut text");
  std::string big(2000, 'a');
  // The buffer has 2048 bytes and the text 2000 characters, so the limit of 1024 comes from the
  // formatter and not from the buffer.
  Equal(FormatText(out, sizeof out, "%s", big.c_str()), 1024, "at most 1024 characters");

  // Numbers and string pointers share one array of pointer-sized slots. Inserts count from 1, so
  // %1 reads args[0], and the format between exclamation marks must match what the slot holds.
  uintptr_t args[] = {(uintptr_t) "dir", 12, (uintptr_t) "x"};
  FormatMessageText(out, sizeof out, "%1 has %2!d! files%%%n%3!5s!|", args);
  Same(out, "dir has 12 files%\r\n    x|", "message formatting");
  // The line feed that already follows a carriage return must not gain a second one, and the d
  // after %0 must not appear.
  FormatMessageText(out, sizeof out, "a\nb\r\nc%0d", args);
  Same(out, "a\r\nb\r\nc", "a line feed in a message becomes CR LF, %0 ends it");
  FormatText(out, sizeof out, "[%q]");
  Same(out, "[q]", "an unknown conversion prints its letter");
  Equal(FormatMessageText(out, 5, "%1 has %2!d! files", args), 4, "message cut to the buffer");
  Same(out, "dir ", "cut message");
}

void Programs() {
  // Results up to 32 mean failure, the convention of ShellExecute.
  Check(OpenProgram(0, In("missing.exe").c_str(), "") <= 32, "starting a missing program fails");
}

}  // namespace

int main() {
  char temp[kPathSize];
  GetTempFolder(temp, sizeof temp);
  // No separator is added because the temporary folder's path already ends with a backslash, which
  // Places checks. The process id keeps runs going on at the same time in different folders.
  gDir = std::string(temp) + "orx-platform-" + std::to_string(GetCurrentProcessId());
  // DirCreate also returns 0 for a folder that exists, so a leftover one with the same process id
  // ends the run here, with 100 instead of a count of failed checks.
  if (!DirCreate(gDir.c_str())) {
    printf("FAIL cannot create %s\n", gDir.c_str());
    return 100;
  }
  Files();
  Times();
  Places();
  Text();
  Formats();
  Programs();
  printf("%d failed\n", gFailed);
  return gFailed;
}
