#include "archive/file_utils.h"

#include <stdlib.h>
#include <string.h>

#include "archive/path_utils.h"

int DirectoryExists(const char* path) {
  uint32_t a = FileGetAttributes(path);
  return a != kAttrInvalid && (a & kAttrDirectory);
}

int FileExists(const char* path) {
  uint32_t a = FileGetAttributes(path);
  return a != kAttrInvalid && !(a & kAttrDirectory);
}

int CreateDirectoryTree(const char* path) {
  if (DirectoryExists(path)) return 1;
  size_t len = strlen(path);
  if (len == 0 || len >= kPathSize) return 0;
  // Skip the root: server and share of a UNC path, the drive ("C:\") or the leading '\'. A
  // relative path has no root, so its first folder is created too.
  uint32_t k = strstr(path, "\\\\") ? 5 : (path[0] == '\\' || path[1] == ':') ? 2 : 1;
  char prefix[kPathSize];
  for (;;) {
    uint32_t found = 0;
    uint32_t end = NthBackslash(path, k, &found);
    memcpy(prefix, path, end);
    prefix[end] = 0;
    if (prefix[0] && !DirectoryExists(prefix) && !DirCreate(prefix)) return 0;
    if (end >= len) return 1;
    k++;
  }
}

int CreateDirectoryFor(const char* path) {
  char copy[kPathSize];
  CopyText(copy, path, sizeof copy);
  RemoveTrailingBackslash(copy);
  return CreateDirectoryTree(copy);
}

int CreateOutputFile(FileHandle* out, const char* path) {
  // Files of one folder come one after another: the folder made or found for the previous
  // file is not looked up again (should it have vanished, the open fails and it is made anew).
  static char lastDir[kPathSize];
  char dir[kPathSize];
  DirectoryPart(path, dir);
  if (dir[0] && strcmp(dir, lastDir) != 0) {
    if (!CreateDirectoryFor(dir)) return 0;
    CopyText(lastDir, dir, sizeof lastDir);
  }
  // A read-only, hidden or system file in the way refuses to be replaced: its attributes are
  // cleared and the creation tried again. Trying first saves a lookup for every new file.
  *out = FileOpen(path, "wb");
  if (*out == kInvalidFile && FileExists(path)) {
    ResetAttributes(path);
    *out = FileOpen(path, "wb");
  }
  if (*out == kInvalidFile && dir[0] && !DirectoryExists(dir)) {
    lastDir[0] = 0;
    if (CreateDirectoryFor(dir)) *out = FileOpen(path, "wb");
  }
  return *out != kInvalidFile;
}

int MakeTempName(const char* path, const char* suffix, char* out, FileHandle* handle,
                 size_t outSize) {
  size_t dirLength = (size_t)(FileNamePointer(path) - path);
  size_t suffixLength = strlen(suffix);
  if (dirLength + 16 + suffixLength + 2 > outSize) return 0;
  memcpy(out, path, dirLength);
  if (dirLength && out[dirLength - 1] != '\\') out[dirLength++] = '\\';
  for (int attempt = 0; attempt < 16; attempt++) {
    RandomName(out + dirLength, suffix);
    FileHandle h = FileCreateNew(out);
    if (h != kInvalidFile) {
      if (handle) *handle = h;
      else FileClose(h);
      return 1;
    }
    if (FileGetAttributes(out) == kAttrInvalid) break;  // not taken, so not creatable
  }
  out[0] = 0;
  return 0;
}

void RandomName(char* out, const char* suffix) {
  uint8_t random[8];
  FillRandom(random, sizeof random);
  for (uint8_t b : random) {
    *out++ = "0123456789abcdef"[b >> 4];
    *out++ = "0123456789abcdef"[b & 15];
  }
  CopyText(out, suffix, strlen(suffix) + 1);
}

int DosDateTimeToUtc(uint32_t dosDateTime, uint64_t* utc) {
  uint64_t local = 0;
  return DosDateTimeToFileTime((uint16_t)(dosDateTime >> 16), (uint16_t)dosDateTime, &local) &&
         LocalFileTimeToUtc(local, utc);
}

uint32_t SetTimeFromDos(FileHandle h, uint16_t date, uint16_t time) {
  uint64_t utc = 0;
  if (!DosDateTimeToUtc((uint32_t)date << 16 | time, &utc)) return 87;
  return FileSetWriteTime(h, utc);
}

uint32_t ResetAttributes(const char* path) { return FileSetAttributes(path, kAttrArchive); }
