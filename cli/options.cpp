/*
 * Turns command-line text into values, converts names between UTF-8 and code page 1252, and
 * formats or loads what the commands show and use. Bad command-line text leaves as a UsageError,
 * while file problems come back as a reason string for the caller to report. The terminal helpers
 * share one escaping routine; JSON text is converted first and escaped afterwards by JsonString.
 */
#include "cli/options.h"

#include <errno.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "archive/block_format.h"
#include "archive/result_messages.h"
#include "archive/safe_names.h"
#include "platform/platform.h"
#include "writer/archive_writer.h"

bool TakeValue(const std::vector<std::string>& args, size_t& i, const char* shortName,
               const char* longName, std::string* value) {
  const std::string& a = args[i];
  std::string longPrefix = std::string("--") + longName;
  if (a == longPrefix || (shortName && a == shortName)) {
    // The next argument is taken whatever it looks like, even when it starts with '-'.
    if (i + 1 >= args.size()) throw UsageError{a + " needs a value"};
    *value = args[++i];
    return true;
  }
  // Comparing with the '=' included keeps a longer option name with the same beginning from
  // matching. "--name=" is accepted with an empty value, and i stays put.
  if (a.compare(0, longPrefix.size() + 1, longPrefix + "=") == 0) {
    *value = a.substr(longPrefix.size() + 1);
    return true;
  }
  return false;
}

uint64_t ParseNumber(const std::string& text, const char* what) {
  // Checked first because strtoull alone would accept leading spaces, a sign or trailing text.
  if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
    throw UsageError{std::string("bad ") + what + ": " + text};
  // strtoull reports overflow through errno and does not clear it on success, so an old error
  // would look like a number too large.
  errno = 0;
  unsigned long long v = strtoull(text.c_str(), nullptr, 10);
  if (errno) throw UsageError{std::string(what) + " too large: " + text};
  return v;
}

uint64_t ParseSize(const std::string& text, const char* what) {
  if (text.empty()) throw UsageError{std::string("empty ") + what};
  uint64_t unit = 1;
  std::string digits = text;
  switch (text.back()) {
    case 'k': case 'K': unit = 1ull << 10; break;
    case 'm': case 'M': unit = 1ull << 20; break;
    case 'g': case 'G': unit = 1ull << 30; break;
    default: break;
  }
  if (unit != 1) digits.pop_back();
  uint64_t v = ParseNumber(digits, what);
  // Dividing the limit avoids an overflow in the test itself: with G the largest number is
  // 17179869183, and one more is refused.
  if (v > UINT64_MAX / unit) throw UsageError{std::string(what) + " too large: " + text};
  return v * unit;
}

std::string ReaderPath(const std::string& nativePath) {
  std::string inner;
  if (!Utf8ToCp1252(nativePath, &inner))
    throw UsageError{"the path " + nativePath + " has characters that code page 1252 cannot hold"};
  for (char& c : inner)
    if (c == '/') c = '\\';
  // Measured after conversion, in code page 1252 bytes: an é counts once here though it takes two
  // bytes in UTF-8.
  if (inner.size() > kMaxNameLength)
    throw UsageError{"the path " + nativePath + " is longer than 271 characters"};
  return inner;
}

int ReportResult(uint32_t code, const std::string& archivePath) {
  // Without a '/', find_last_of gives npos, and npos + 1 wraps to 0, so the whole path is the
  // name.
  std::string name = archivePath.substr(archivePath.find_last_of('/') + 1);
  char text[1100];
  FormatResultMessage(text, sizeof text, code, name.c_str());
  fprintf(stderr, "orx: %s\n", text);
  return ExitCodeFor(code);
}

namespace {

// Escapes byte by byte before converting to UTF-8. Looking ahead to p[1] stays inside the string,
// as at the last character it is the terminating zero. Null is shown as empty text.
std::string Escaped(const char* ansi, int kind) {
  std::string shown;
  for (const uint8_t* p = (const uint8_t*)(ansi ? ansi : ""); *p; p++) {
    char piece[4];
    shown.append(piece, TerminalEscape(p[0], p[1], kind, piece));
  }
  return Cp1252ToUtf8(shown);
}

}  // namespace

std::string ForTerminal(const char* ansi) { return Escaped(ansi, kShownText); }
std::string PathForTerminal(const char* ansi) { return Escaped(ansi, kShownPath); }
std::string CommentForTerminal(const char* ansi) { return Escaped(ansi, kShownLines); }
std::string ForJson(const char* ansi) { return Cp1252ToUtf8(ansi ? ansi : ""); }

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (size_t i = 0; i < utf8.size(); i++) {
    unsigned char c = (unsigned char)utf8[i];
    // The C1 controls (U+0080..U+009F, 0xC2 0x80..0x9F in UTF-8) act on terminals too.
    if (c == 0xC2 && i + 1 < utf8.size() && (unsigned char)utf8[i + 1] < 0xA0) {
      char buf[8];
      snprintf(buf, sizeof buf, "\\u%04x", (unsigned char)utf8[++i]);
      out += buf;
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20 || c == 0x7F) {
          char buf[8];
          snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += (char)c;
        }
    }
  }
  return out + "\"";
}

// The date is in the high 16 bits and seconds count in twos: 0x5A3F70A3 has year 45, month 1, day
// 31 and time 14:05 with 3 * 2 seconds, giving 2025-01-31 14:05:06.
std::string DosDateTimeText(uint32_t dos, char separator) {
  if (!dos) return "";
  char buf[32];
  uint32_t date = dos >> 16, time = dos & 0xFFFF;
  snprintf(buf, sizeof buf, "%04u-%02u-%02u%c%02u:%02u:%02u", 1980 + (date >> 9), (date >> 5) & 15,
           date & 31, separator, time >> 11, (time >> 5) & 63, (time & 31) * 2);
  return buf;
}

std::string AttributeLetters(uint32_t a) {
  // Each letter has a fixed place, so columns line up: a hidden folder shows as "D.H..".
  std::string s = ".....";
  if (a & kAttrDirectory) s[0] = 'D';
  if (a & kAttrReadOnly) s[1] = 'R';
  if (a & kAttrHidden) s[2] = 'H';
  if (a & kAttrSystem) s[3] = 'S';
  if (a & kAttrArchive) s[4] = 'A';
  return s;
}

bool ReadInputFile(const std::string& path, std::vector<uint8_t>* bytes, std::string* reason) {
  // O_NONBLOCK: opening a FIFO waits for no writer (and it is refused below).
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) {
    *reason = strerror(errno);
    return false;
  }
  struct stat st;
  const char* refused = nullptr;  // a folder, or no file (a device or a FIFO could be read forever)
  // Asks about the open descriptor rather than the path, so the answer holds for the very file
  // that is read.
  if (fstat(fd, &st) != 0) refused = strerror(errno);
  else if (S_ISDIR(st.st_mode)) refused = strerror(EISDIR);
  else if (!S_ISREG(st.st_mode)) refused = "not a regular file";
  if (refused) {
    *reason = refused;
    close(fd);
    return false;
  }
  // Nothing touches bytes until the file is accepted; after a read error it holds the part read so
  // far.
  bytes->clear();
  char buffer[65536];
  for (;;) {
    ssize_t n = read(fd, buffer, sizeof buffer);
    // A signal interrupted the read before any data came; trying again loses nothing.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *reason = strerror(errno);
      close(fd);
      return false;
    }
    if (n == 0) break;
    bytes->insert(bytes->end(), buffer, buffer + n);
  }
  close(fd);
  return true;
}

std::string OpenFailure(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);  // a FIFO: no wait for a writer
  if (fd < 0) return "cannot open " + path + ": " + strerror(errno);
  struct stat st;
  std::string failure;
  // Opening a folder for reading succeeds on Linux, so it has to be recognised separately.
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) failure = "cannot open " + path + ": " + strerror(EISDIR);
  close(fd);
  return failure;
}

int ReportWrongPassword(const std::string& what) {
  fprintf(stderr, "orx: wrong password for %s\n", what.c_str());
  return kExitWrongPassword;
}
