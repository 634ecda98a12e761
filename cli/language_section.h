// The language section that orx sfx writes behind the stub: the 74 texts of the self-extractor
// as INI text in code page 1252 ("[description]" 0 = the language's name, "[data]" 0 to 73,
// named in resources/language_strings.h).
//
// A language file may give only some texts: the rest come from the built-in English section.
// Every value is checked against the way the stub uses it before anything is written: a text
// that the stub formats may hold at most the placeholders the stub passes, of the same kinds
// and in the same order (a "%s" where the stub passes a number, or one placeholder too many,
// would read memory that is not there), and no text may be empty or longer than the stub
// reads (2046 characters).
#pragma once

#include <array>
#include <string>
#include <vector>

#include "resources/language_strings.h"

struct LanguageTexts {
  std::string name;                                  // [description] 0
  std::array<std::string, kLangStringCount> text;    // as written: escapes such as \n kept
  std::array<bool, kLangStringCount> given{};        // the file had the text
};

// Reads a language file (already in code page 1252). Lines are blank, comments (';' or '#'),
// "[section]" or "KEY = VALUE"; in [data] the keys are 0 to 73 in decimal without leading
// zeros, each once. Throws UsageError naming source and line for anything else.
LanguageTexts ParseLanguageFile(const std::string& text, const std::string& source);

// Why the stub cannot show value (1252, escapes as written) as text index, or "" when it can.
std::string LanguageValueProblem(int index, const std::string& value);

// "--text N=VALUE": the index and the value, or UsageError.
void ParseTextOption(const std::string& option, int* index, std::string* value);

// The file's texts with the missing ones filled from fallback; the indices filled go to filled.
LanguageTexts CompleteLanguage(LanguageTexts texts, const LanguageTexts& fallback,
                               std::vector<int>* filled);

// "0-5, 7, 9-73".
std::string IndexRanges(const std::vector<int>& indices);

// The section as the stub reads it, CR LF line ends.
std::string LanguageSectionText(const LanguageTexts& texts);
