/*
 * Loads the program's texts from an INI file into heap copies, with their escapes resolved, and
 * hands them out by number for the rest of the run.
 */
#include "shell/language_table.h"

#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"

const char* gLanguage[kLanguageStrings];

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

int LoadLanguageTable(const char* path) {
  static char value[kLanguageValueMax];
  if (ReadProfileString("description", "0", "", value, sizeof value, path) <= 0) return 0;
  for (int i = 0; i < kLanguageStrings; i++) {
    char key[12];
    FormatText(key, sizeof key, "%d", i);
    int n = ReadProfileString("data", key, "", value, sizeof value, path);
    if (n <= 0) return 0;
    // value is overwritten by the next key, so each text needs its own copy, with one byte more
    // for the terminator.
    char* copy = static_cast<char*>(malloc((size_t)n + 1));
    if (!copy) return 0;
    memcpy(copy, value, (size_t)n + 1);
    UnescapeText(copy);
    free(const_cast<char*>(gLanguage[i]));  // a table loaded again replaces its texts
    gLanguage[i] = copy;
  }
  return 1;
}

const char* LangText(int i) {
  return i >= 0 && i < kLanguageStrings && gLanguage[i] ? gLanguage[i] : "";
}
