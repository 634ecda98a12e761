// The map from result code to exit code and message, checked row by row: every code with a
// meaning of its own, both ends of each run of codes, their neighbours (which must fall to
// "other"), and codes above 16 bits that must not wrap onto a small code.
#include <gtest/gtest.h>

#include <string>

#include "archive/result_messages.h"
#include "resources/language_strings.h"

namespace {

// Drives the result-code lookups from one table and then probes their edges. Each row of the table
// is fed to the exit-code function and to the message formatter, so the two answers for a code are
// checked side by side. The remaining tests cover the text lookup by string index and the
// formatter's behaviour when the buffer is too small. The tests share only the constant table and
// can run in any order.
struct ResultCase {
  uint32_t code;
  int exitCode;
  const char* message;  // formatted for the program a.exe
};

// The large codes catch narrowing: 65541 is 65536 + 5 and would read "Access denied." if cut to 16
// bits, and 75496 is 65536 + 9960 and would exit with 4 instead of 8. The last row also needs
// unsigned formatting, since a signed one would print -1.
const ResultCase kCases[] = {
    {0u, 0, "Error (0) in a.exe."},
    {1u, 8, "Error (1) in a.exe."},
    {2u, 5, "Error (2) in a.exe."},
    {3u, 5, "Error (3) in a.exe."},
    {4u, 5, "Error (4) in a.exe."},
    {5u, 5, "Access denied."},
    {6u, 5, "Error (6) in a.exe."},
    {7u, 8, "Error (7) in a.exe."},
    {8u, 7, "Insufficient memory."},
    {9u, 8, "Error (9) in a.exe."},
    {14u, 8, "Error (14) in a.exe."},
    {15u, 5, "Error (15) in a.exe."},
    {16u, 8, "Error (16) in a.exe."},
    {17u, 8, "Error (17) in a.exe."},
    {18u, 5, "Error (18) in a.exe."},
    {19u, 8, "Error (19) in a.exe."},
    {99u, 8, "Error (99) in a.exe."},
    {100u, 5, "Error (100) in a.exe."},
    {101u, 6, "Floppy or disk is full."},
    {102u, 8, "Error (102) in a.exe."},
    {103u, 5, "Error (103) in a.exe."},
    {105u, 5, "Error (105) in a.exe."},
    {106u, 8, "Could not run 'a.exe'."},
    {107u, 8, "Error (107) in a.exe."},
    {149u, 8, "Error (149) in a.exe."},
    {150u, 5, "Error (150) in a.exe."},
    {152u, 5, "Error (152) in a.exe."},
    {153u, 8, "Error (153) in a.exe."},
    {155u, 8, "Error (155) in a.exe."},
    {156u, 5, "Error (156) in a.exe."},
    {158u, 5, "Error (158) in a.exe."},
    {159u, 8, "Error (159) in a.exe."},
    {160u, 5, "Error (160) in a.exe."},
    {161u, 5, "Error (161) in a.exe."},
    {162u, 8, "Error (162) in a.exe."},
    {2925u, 8, "Error (2925) in a.exe."},
    {2926u, 9, "Canceled by user."},
    {2927u, 8, "Error (2927) in a.exe."},
    {9959u, 8, "Error (9959) in a.exe."},
    {9960u, 4, "Error (9960) in a.exe."},
    {9961u, 8, "This archive is password protected."},
    {9962u, 4, "CRC-Error."},
    {9963u, 8, "Error (9963) in a.exe."},
    {9964u, 4, "This archive contains invalid data."},
    {9965u, 8, "This file does not seem to be a valid archive."},
    {9966u, 8, "This file does not seem to be a valid archive."},
    {9967u, 8, "Error (9967) in a.exe."},
    {9968u, 8, "This file does not seem to be a valid archive."},
    {9969u, 8, "Error (9969) in a.exe."},
    {9970u, 8, "This file does not seem to be a valid archive."},
    {9971u, 8, "Error (9971) in a.exe."},
    {9976u, 8, "Error (9976) in a.exe."},
    {9977u, 8, "This file does not seem to be a valid archive."},
    {9978u, 8, "Error (9978) in a.exe."},
    {9999u, 8, "Error (9999) in a.exe."},
    {10000u, 3, "Error (10000) in a.exe."},
    {10001u, 8, "Error (10001) in a.exe."},
    {32770u, 8, "Error (32770) in a.exe."},
    {65541u, 8, "Error (65541) in a.exe."},
    {75496u, 8, "Error (75496) in a.exe."},
    {4294967295u, 8, "Error (4294967295) in a.exe."},
};

TEST(ResultMessages, EachCodeHasItsExitCodeAndMessage) {
  for (const ResultCase& c : kCases) {
    EXPECT_EQ(ExitCodeFor(c.code), c.exitCode) << c.code;
    char out[200];
    int n = FormatResultMessage(out, sizeof out, c.code, "a.exe");
    // Building the string from n checks the returned length too: a count that included the
    // terminator would add a NUL and fail the comparison.
    EXPECT_EQ(std::string(out, n), c.message) << c.code;
  }
}

TEST(ResultMessages, TextsOutsideTheMessageStringsAreEmpty) {
  // EXPECT_STREQ tells null from "", so an index without a text must still give a valid empty
  // string.
  for (uint32_t index : {0u, 34u, 45u, 0xFFFFFFFFu}) EXPECT_STREQ(DefaultResultText(index), "") << index;
  EXPECT_STREQ(DefaultResultText(kLangCrcError), "CRC-Error.");
  // The lookup returns the raw template; its placeholders take the code first, then the program
  // name.
  EXPECT_STREQ(DefaultResultText(kLangOtherError), "Error (%u) in %s.");
}

TEST(ResultMessages, MessagesAreCutToTheBuffer) {
  // Seven x's and the terminator fill the array, so a stray write at size 0 shows up in out[0].
  char out[8] = "xxxxxxx";
  EXPECT_EQ(FormatResultMessage(out, 0, kErrorCrc, "a.exe"), 0);
  EXPECT_EQ(out[0], 'x');
  int n = FormatResultMessage(out, sizeof out, kErrorCrc, "a.exe");
  // Seven of the ten characters fit in eight bytes, and n is the count kept, not the full length
  // that snprintf would return.
  EXPECT_EQ(std::string(out, n), "CRC-Err");
  // A null program name must be accepted even though the cut falls before the name would appear.
  n = FormatResultMessage(out, sizeof out, kErrorRunAfter, nullptr);
  EXPECT_EQ(std::string(out, n), "Could n");
}

}  // namespace
