#include "shell/language_table.h"

#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"

const char* gLanguage[kLangStringCount];

// The write pointer never passes the read pointer, since two characters read give at most two
// written: "a\nb" keeps its length, "a\tb" shrinks by one.
void UnescapeText(char* text) {
  if (!text || !*text) return;
  char* w = text;
  for (const char* r = text; *r;) {
    if (r[0] == '\\' && r[1] == 'n') {
      *w++ = '\r';
      *w++ = '\n';
      r += 2;
    } else if (r[0] == '\\' && r[1] == 't') {
      *w++ = '\t';
      r += 2;
    } else {
      *w++ = *r++;
    }
  }
  *w = 0;
}

namespace {

// The texts the program formats, and what it passes them: printf conversions in order (length
// modifier and letter, comma-separated), or for the message texts (inserts) the type of each
// numbered insert %1, %2, ... The language section is text anyone can edit in the program's file:
// a conversion the program does not pass ("%s" once more, "%n", an insert %9) would read or
// write memory that is no argument, so a text that asks for more than it gets is refused.
// The lists are held in the table itself rather than pointed to: a position-independent stub
// would carry a relocation (24 bytes) for every pointer.
struct TextFormat {
  int index;  // a LanguageString
  char passed[9];
  bool inserts;
};
constexpr TextFormat kTextFormats[] = {
    {kLangRunAfterOption, "s", false},      {kLangEntriesDone, "s,lu", false},
    {kLangFileExists, "s", true},           {kLangSizeInBytes, "s,s,d", true},
    {kLangSizeInKilobytes, "s,s,d", true},  {kLangEntryPassword, "s", false},
    {kLangHeaderPassword, "s", false},      {kLangInsertDisk, "u,s", false},
    {kLangInsertLastDisk, "s", false},      {kLangSignatureValid, "s,s,s,s", false},
    {kLangRunAfterFailed, "s", false},      {kLangOtherError, "u,s", false},
    {kLangSummary, "lu,lu,lu", false},      {kLangMainTitle, "s", false},
    {kLangExtracting, "s,ld", false},       {kLangTesting, "s,ld", false},
    {kLangTargetFolder, "s", false},        {kLangOverwriteSetting, "s", false},
    {kLangRunAfterSetting, "s", false},     {kLangReplaceQuestion, "s", false},
    {kLangExistingFile, "s", false},        {kLangArchivedFile, "s", false},
    {kLangEntryPasswordPrompt, "s", false}, {kLangHeaderPasswordPrompt, "s", false},
    {kLangNewDiskFolder, "s", false},
};

// Integer conversions of one size read the same argument.
char Kind(char c) { return c == 'i' || c == 'u' || c == 'x' || c == 'X' ? 'd' : c; }

// The n-th (0-based) entry of a comma-separated list, or "" past its end.
void NthPassed(const char* list, int n, char* out, size_t size) {
  out[0] = 0;
  for (; n > 0 && *list; list++)
    if (*list == ',') n--;
  if (n > 0) return;
  size_t k = 0;
  while (list[k] && list[k] != ',' && k + 1 < size) {
    out[k] = list[k];
    k++;
  }
  out[k] = 0;
}

bool SameConversion(const char* length, size_t lengthSize, char conv, const char* passed) {
  size_t n = strlen(passed);
  if (n == 0 || n - 1 != lengthSize || memcmp(passed, length, lengthSize) != 0) return false;
  return Kind(passed[n - 1]) == Kind(conv);
}

// printf conversions: each must be the one passed at its place; flags, width and precision
// digits are allowed, '*' (which takes an argument) is not.
bool PrintfFormatFits(const char* text, const char* passed) {
  int place = 0;
  for (const char* f = text; *f; f++) {
    if (*f != '%') continue;
    if (*++f == 0) return true;
    if (*f == '%') continue;
    while (*f == '-' || *f == '+' || *f == ' ' || *f == '#' || *f == '0') f++;
    while ((*f >= '0' && *f <= '9') || *f == '.') f++;
    const char* length = f;
    while (*f == 'l' || *f == 'h') f++;
    if (!*f) return false;
    char want[8];
    NthPassed(passed, place++, want, sizeof want);
    if (!SameConversion(length, (size_t)(f - length), *f, want)) return false;
  }
  return true;
}

// Message inserts: %1..%99 with an optional !conversion!; every number must be passed, as the
// type the program passes there. %0, %n and % before any other character take nothing.
bool InsertFormatFits(const char* text, const char* passed) {
  for (const char* f = text; *f; f++) {
    if (*f != '%') continue;
    char c = *++f;
    if (c == 0) return true;
    if (c < '1' || c > '9') continue;
    int index = c - '0';
    if (f[1] >= '0' && f[1] <= '9') index = index * 10 + (*++f - '0');
    char want[8];
    NthPassed(passed, index - 1, want, sizeof want);
    if (!want[0]) return false;
    const char* length = "";
    size_t lengthSize = 0;
    char conv = 's';
    if (f[1] == '!') {
      const char* conversion = f + 2;
      const char* end = strchr(conversion, '!');
      if (end) {
        while (*conversion == '-' || *conversion == '0') conversion++;
        while (*conversion >= '0' && *conversion <= '9') conversion++;
        length = conversion;
        while (*conversion == 'l' || *conversion == 'h') conversion++;
        lengthSize = (size_t)(conversion - length);
        if (conversion + 1 != end) return false;
        conv = *conversion;
        f = end;
      }
    }
    if (!SameConversion(length, lengthSize, conv, want)) return false;
  }
  return true;
}

}  // namespace

int LanguageTextFits(int index, const char* text) {
  for (const TextFormat& t : kTextFormats)
    if (t.index == index)
      return t.inserts ? InsertFormatFits(text, t.passed) : PrintfFormatFits(text, t.passed);
  return 1;
}

int LoadLanguageTable(const char* path) {
  static char value[kLanguageValueMax];
  if (ReadProfileString("description", "0", "", value, sizeof value, path) <= 0) return 0;
  for (int i = 0; i < kLangStringCount; i++) {
    char key[12];
    FormatText(key, sizeof key, "%d", i);
    int n = ReadProfileString("data", key, "", value, sizeof value, path);
    if (n <= 0) return 0;
    char* copy = static_cast<char*>(malloc((size_t)n + 1));
    if (!copy) return 0;
    memcpy(copy, value, (size_t)n + 1);
    UnescapeText(copy);
    if (!LanguageTextFits(i, copy)) {
      free(copy);
      return 0;
    }
    free(const_cast<char*>(gLanguage[i]));  // a table loaded again replaces its texts
    gLanguage[i] = copy;
  }
  return 1;
}

const char* LangText(int i) {
  return i >= 0 && i < kLangStringCount && gLanguage[i] ? gLanguage[i] : "";
}
