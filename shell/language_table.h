// The 74 texts the program shows, read from the payload's language section: INI text with the
// sections "description" (key "0", the language's name) and "data" (keys "0" to "73", named in
// resources/language_strings.h). Every key must be present and non-empty; there is no built-in
// text to fall back on.
#pragma once

#include <stdint.h>

#include "resources/language_strings.h"
constexpr int kLanguageValueMax = 2047;  // buffer size of one value: 2046 characters

// The table itself; entries stay empty (nullptr) until a load succeeds.
extern const char* gLanguage[kLangStringCount];

// 1 when all 74 strings were read; entries read before a failure keep their copies. A text the
// program formats whose conversions ask for more than the program passes (LanguageTextFits)
// fails the load as a missing one does.
int LoadLanguageTable(const char* path);
// 1 when text may stand as string index: every conversion it holds is one the program passes
// there, at its place (texts that are not formatted may hold anything).
int LanguageTextFits(int index, const char* text);
// "\n" becomes CR LF, "\t" a tab; every other backslash stays. In place: the text never grows.
void UnescapeText(char* text);
// String i, or "" when it is not loaded.
const char* LangText(int i);
