/*
 * Splits, joins and trims path strings, in place or into a caller's buffer, and keeps no state
 * between calls. The split made by FileNamePointer decides what counts as name, directory and
 * extension. Roots are found by cutting: GetRoot alternates IsRoot and RemoveLastComponent on a
 * copy, and StripRoot skips as many bytes as that root has.
 */
#include "archive/path_utils.h"

#include <string.h>

// A null text counts as empty, and a size of 0 leaves out untouched. memmove lets text lie inside
// out itself.
void CopyText(char* out, const char* text, size_t size) {
  if (!size) return;
  size_t n = text ? strlen(text) : 0;
  if (n >= size) n = size - 1;
  if (n && out != text) memmove(out, text, n);
  out[n] = 0;
}

void AppendText(char* out, const char* text, size_t size) {
  size_t have = strlen(out);
  // With only the terminator's byte left, or none, out stays as it is.
  if (have + 1 >= size) return;
  CopyText(out + have, text, size - have);
}

void ToUpper(char* text) { CharUpperText(text); }

static const char* LastByte(const char* path) {
  size_t n = strlen(path);
  return n ? path + n - 1 : nullptr;
}

// A path buffer holds 271 characters: a path that long has no room for the separator.
void AddTrailingBackslash(char* path) {
  size_t n = strlen(path);
  if (n == 0 || n >= kPathSize - 1) return;
  if (path[n - 1] != '\\') {
    path[n] = '\\';
    path[n + 1] = 0;
  }
}

void RemoveTrailingBackslash(char* path) {
  size_t n = strlen(path);
  if (n >= 4 && path[n - 1] == '\\') path[n - 1] = 0;
}

// The last occurrence of c, found stepping backwards from the end.
static const char* FindLastBackwards(const char* path, char c) {
  const char* p = LastByte(path);
  if (!p) return nullptr;
  for (;;) {
    if (*p == c) return p;
    // The first character has been compared by now, so the walk must end before it steps back
    // again.
    if (p == path) return nullptr;
    p = CharPrevPtr(path, p);
  }
}

// Only the file name is searched: a '.' in a folder name ("C:\my.dir\data") is no extension, so
// volume names built by ReplaceExtension stay in the archive's folder.
const char* FindExtension(const char* path) { return FindLastBackwards(FileNamePointer(path), '.'); }

void ReplaceExtension(char* path, const char* ext) {
  // ext brings its own dot: "data.old" with ".new" is cut to "data", then becomes "data.new".
  char* dot = const_cast<char*>(FindExtension(path));
  if (dot) *dot = 0;
  AppendText(path, ext, kPathSize);
}

const char* FileNamePointer(const char* path) {
  const char* slash = FindLastBackwards(path, '\\');
  if (slash) return slash + 1;
  const char* colon = strchr(path, ':');
  if (colon) return colon + 1;
  return path;
}

void FileNamePart(const char* path, char* out) { CopyText(out, FileNamePointer(path), kPathSize); }

void DirectoryPart(const char* path, char* out) {
  // The length of everything before the name, so "C:\a\b" gives 5 and "C:\a\", while "C:file"
  // gives "C:".
  size_t n = (size_t)(FileNamePointer(path) - path);
  if (n >= kPathSize) n = kPathSize - 1;
  memmove(out, path, n);
  out[n] = 0;
}

int IsRoot(const char* path) {
  size_t n = strlen(path);
  if (n == 3 && path[1] == ':' && path[2] == '\\') return 1;
  if (n == 1 && path[0] == '\\') return 1;
  if (n > 2 && path[0] == '\\' && path[1] == '\\') {
    // \\server or \\server\share: at most one more '\' and not at the end.
    const char* first = strchr(path + 2, '\\');
    if (!first) return 1;
    if (first[1] == 0) return 0;
    return strchr(first + 1, '\\') == nullptr;
  }
  return 0;
}

int RemoveLastComponent(char* path) {
  size_t n = strlen(path);
  const char* slash = FindLastBackwards(path, '\\');
  size_t cut;
  if (!slash) {
    if (n > 2 && path[1] == ':') cut = 2;  // "C:file" -> "C:"
    else return 0;
  } else {
    size_t s = (size_t)(slash - path);
    if (s == 0) cut = 1;                                        // "\x" -> "\"
    else if (s == 1 && path[0] == '\\') cut = 2;                // "\\x" -> "\\"
    else if (s == 2 && path[1] == ':') cut = 3;                 // "C:\x" -> "C:\"
    else cut = s;
  }
  // A path that is already just "C:\" gives cut 3 and n 3; returning 0 here is what ends the loop
  // in GetRoot.
  if (cut >= n) return 0;
  path[cut] = 0;
  return 1;
}

// C:\a\b shrinks to C:\a and then C:\, which is a root. A relative a\b shrinks to a, where nothing
// more can be cut, so the result is 0.
int GetRoot(const char* path, char* out) {
  char copy[kPathSize];
  CopyText(copy, path, sizeof copy);
  for (;;) {
    if (IsRoot(copy)) {
      CopyText(out, copy, kPathSize);
      return 1;
    }
    if (!RemoveLastComponent(copy)) break;
  }
  out[0] = 0;
  return 0;
}

void StripRoot(const char* path, char* out) {
  char root[kPathSize];
  if (!GetRoot(path, root)) {
    CopyText(out, path, kPathSize);
    return;
  }
  // The root is a prefix of path, so its length is a valid offset.
  const char* rest = path + strlen(root);
  while (*rest == '\\' && !(root[0] == '\\' && root[1] == '\\')) rest++;
  CopyText(out, rest, kPathSize);
}

// For "C:\a\b", n = 2 returns 4 with a count of 2, and n = 3 returns the length 6 with the same
// count. n = 0 matches nothing, so it counts them all.
uint32_t NthBackslash(const char* path, uint32_t n, uint32_t* found) {
  uint32_t count = 0;
  const char* p = path;
  for (; *p; p = CharNextPtr(p)) {
    if (*p == '\\' && ++count == n) {
      if (found) *found = count;
      return (uint32_t)(p - path);
    }
  }
  if (found) *found = count;
  return (uint32_t)(p - path);
}
