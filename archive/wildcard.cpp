#include "archive/wildcard.h"

// The recursion consumes at least one pattern character per level, so its depth is bounded by
// the pattern's length (callers pass parts of 272-byte buffers).
int WildcardMatch(const char* text, const char* pattern) {
  for (;;) {
    if ((pattern[0] == '*' && pattern[1] == 0) ||
        (pattern[0] == '*' && pattern[1] == '.' && pattern[2] == '*' && pattern[3] == 0))
      return 1;
    if (pattern[0] == 0) return text[0] == 0;
    if (pattern[0] != '*') {
      if (text[0] == 0) return 0;
      if (pattern[0] != '?' && pattern[0] != text[0]) return 0;
      text++;
      pattern++;
      continue;
    }
    // '*' followed by c: find an occurrence of c (any character for '?') from which the rest
    // of the text matches the rest of the pattern.
    char c = pattern[1];
    for (const char* t = text; *t; t++)
      if ((*t == c || c == '?') && WildcardMatch(t + 1, pattern + 2)) return 1;
    return 0;
  }
}
