// Output names made safe, and texts escaped for a terminal, under both rule sets.
#include "archive/safe_names.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/platform.h"

namespace {

struct NameCase {
  const char* stored;
  const char* windows;  // as the Windows rules write it
  const char* posix;    // as the other systems write it
  uint32_t changedOnWindows;
};

const NameCase kNames[] = {
    {"readme.txt", "readme.txt", "readme.txt", 0},
    {"NUL.txt", "_NUL.txt", "NUL.txt", 1},
    {"nul", "_nul", "nul", 1},
    {"Con.tar.gz", "_Con.tar.gz", "Con.tar.gz", 1},
    {"NUL .txt", "_NUL .txt", "NUL .txt", 1},  // blanks in front of the dot: still the device
    {"COM1", "_COM1", "COM1", 1},
    {"lpt9.x", "_lpt9.x", "lpt9.x", 1},
    {"COM\xB9", "_COM\xB9", "COM\xB9", 1},  // superscript one
    {"COM0", "COM0", "COM0", 0},
    {"COM10", "COM10", "COM10", 0},
    {"CONSOLE", "CONSOLE", "CONSOLE", 0},
    {"xnul", "xnul", "xnul", 0},
    {"aux\\inner\\prn.txt", "_aux\\inner\\_prn.txt", "aux\\inner\\prn.txt", 2},
    {"a<b>c:d\"e|f?g*h", "a_b_c_d_e_f_g_h", "a<b>c:d\"e|f?g*h", 1},
    {"dot.\\space \\x", "dot_\\space_\\x", "dot.\\space \\x", 2},
    {"NUL.", "NUL_", "NUL.", 1},  // the trailing dot goes first: no device is left
    {"tab\there\x1b[2J", "tab_here_[2J", "tab_here_[2J", 1},
    {"del\x7f", "del\x7f", "del_", 0},  // DEL: Windows takes it, but it is a terminal control
};

TEST(SafeNames, OneRuleForEachSystem) {
  for (const NameCase& c : kNames) {
    SCOPED_TRACE(c.stored);
    char windows[kPathSize], posix[kPathSize];
    snprintf(windows, sizeof windows, "%s", c.stored);
    snprintf(posix, sizeof posix, "%s", c.stored);
    EXPECT_EQ(c.changedOnWindows, MakeNameSafe(windows, sizeof windows, 1));
    EXPECT_STREQ(c.windows, windows);
    EXPECT_EQ(strcmp(c.stored, c.posix) != 0 ? 1u : 0u, MakeNameSafe(posix, sizeof posix, 0));
    EXPECT_STREQ(c.posix, posix);
  }
}

TEST(SafeNames, ADeviceNameInAFullBufferIsReplacedInPlace) {
  // No room for the '_' in front: the first character gives way, nothing is cut.
  char full[8] = "a\\NUL.x";
  EXPECT_EQ(1u, MakeNameSafe(full, sizeof full, 1));
  EXPECT_STREQ("a\\_UL.x", full);
  char roomy[9] = "a\\NUL.x";
  EXPECT_EQ(1u, MakeNameSafe(roomy, sizeof roomy, 1));
  EXPECT_STREQ("a\\_NUL.x", roomy);
}

struct ShownCase {
  const char* text;
  int kind;
  const char* shown;
};

const ShownCase kShown[] = {
    {"payload.sh\x1b[10Dreadme.txt", kShownText, "payload.sh\\033[10Dreadme.txt"},
    {"a\\b", kShownText, "a\\\\b"},
    {"bell\a\r\n\t", kShownText, "bell\\007\\015\\012\\011"},
    {"del\x7f c1\x9d\x81 euro\x80", kShownText, "del\\177 c1\\235\\201 euro\x80"},
    {"dir\\file.txt", kShownPath, "dir\\file.txt"},
    // A separator in front of an octal digit is doubled, so "\033" is always an escape.
    {"dir\\033\\x\x1b", kShownPath, "dir\\\\033\\x\\033"},
    {"dir\\8", kShownPath, "dir\\8"},
    {"line one\r\nline\ttwo\n\x1b]0;title\a", kShownLines,
     "line one\nline\ttwo\n\\033]0;title\\007"},
    {"lone\rCR", kShownLines, "lone\\015CR"},
};

TEST(SafeNames, TerminalEscapes) {
  for (const ShownCase& c : kShown) {
    SCOPED_TRACE(c.text);
    char out[256];
    EscapeForTerminal(c.text, out, sizeof out, c.kind);
    EXPECT_STREQ(c.shown, out);
  }
  // A full buffer ends the text at a whole escape, never in the middle of one.
  char small[8];
  EscapeForTerminal("ab\x1b\x1b", small, sizeof small, kShownText);
  EXPECT_STREQ("ab\\033", small);
}

}  // namespace
