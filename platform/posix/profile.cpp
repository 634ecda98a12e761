// An INI reader with the rules of the Windows profile-string reader that the language section
// relies on: section and key names compare without regard to case, blanks (spaces and tabs)
// around keys and values are dropped, a value is cut to fit the buffer. Lines that begin with
// ';' are comments, and a value wrapped whole in double quotes loses them, as the Windows
// reader does.
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "platform/platform.h"
#include "platform/posix/native_path.h"

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Trims blanks from both ends of [b, e) in place.
void Trim(const char*& b, const char*& e) {
  while (b < e && IsBlank(*b)) b++;
  while (e > b && IsBlank(e[-1])) e--;
}

bool EqualNoCase(const char* a, size_t an, const char* b) {
  size_t bn = strlen(b);
  if (an != bn) return false;
  for (size_t i = 0; i < an; i++)
    if (CharUpper1252(a[i]) != CharUpper1252(b[i])) return false;
  return true;
}

int CopyOut(const char* b, const char* e, char* out, int size) {
  if (size <= 0) return 0;
  size_t n = (size_t)(e - b);
  if (n > (size_t)size - 1) n = (size_t)size - 1;
  memmove(out, b, n);
  out[n] = 0;
  return (int)n;
}

}  // namespace

int ReadProfileString(const char* section, const char* key, const char* def, char* out,
                      int size, const char* path) {
  char native[4096];
  FILE* f = ToNativePath(path, native, sizeof native) ? fopen(native, "rb") : nullptr;
  if (f) {
    // Lines are read whole whatever their length, so a long value is cut, never split.
    char* line = nullptr;
    size_t cap = 0;
    ssize_t len;
    bool inSection = false;
    while ((len = getline(&line, &cap, f)) >= 0) {
      const char* b = line;
      const char* e = line + len;
      while (e > b && (e[-1] == '\n' || e[-1] == '\r')) e--;
      Trim(b, e);
      if (b == e || *b == ';') continue;
      if (*b == '[') {
        const char* close = (const char*)memchr(b, ']', (size_t)(e - b));
        if (!close) continue;
        const char* sb = b + 1;
        const char* se = close;
        Trim(sb, se);
        inSection = EqualNoCase(sb, (size_t)(se - sb), section);
        continue;
      }
      if (!inSection) continue;
      const char* eq = (const char*)memchr(b, '=', (size_t)(e - b));
      if (!eq) continue;
      const char* kb = b;
      const char* ke = eq;
      Trim(kb, ke);
      if (!EqualNoCase(kb, (size_t)(ke - kb), key)) continue;
      const char* vb = eq + 1;
      const char* ve = e;
      Trim(vb, ve);
      if (ve - vb >= 2 && *vb == '"' && ve[-1] == '"') vb++, ve--;
      int n = CopyOut(vb, ve, out, size);
      free(line);
      fclose(f);
      return n;
    }
    free(line);
    fclose(f);
  }
  const char* d = def ? def : "";
  return CopyOut(d, d + strlen(d), out, size);
}
