// What the result codes mean to the user: the process exit code and the message of each.
#pragma once

#include <stdint.h>

#include "common/result_codes.h"

// The process exit code for a result code (0 ok, 3, 4 data errors, 5 file access, 6 disk full,
// 7 memory, 8 other, 9 cancelled).
int ExitCodeFor(uint32_t code);

// The language string (resources/language_strings.h) that tells the user about code, one of
// kLangCrcError to kLangOtherError: kLangRunAfterFailed takes "%s", the program's file name;
// kLangOtherError, any other result, "%u" the code and "%s" the program's file name.
uint32_t ResultMessageIndex(uint32_t code);
// The English text of one of the strings kLangCrcError..kLangOtherError (a printf-like format
// for the last two), or "".
const char* DefaultResultText(uint32_t index);
// The English message for code, formatted: fileName fills the "%s" of kLangOtherError (and of
// kLangRunAfterFailed).
// Returns the length written (at most size - 1).
int FormatResultMessage(char* out, int size, uint32_t code, const char* fileName);
