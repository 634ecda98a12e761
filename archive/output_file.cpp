#include "archive/output_file.h"

#include <string.h>

#include "archive/file_utils.h"
#include "archive/path_utils.h"

int MakeFoldersBelow(const char* path, size_t baseLength, char* offender) {
  offender[0] = 0;
  size_t n = strlen(path);
  if (n >= kLongPathSize) return kOutputFailed;
  if (baseLength > n) baseLength = n;
  char prefix[kLongPathSize];
  memcpy(prefix, path, baseLength);
  prefix[baseLength] = 0;
  // The target folder itself is the user's choice: it may be reached through links.
  if (baseLength && !CreateDirectoryFor(prefix)) return kOutputFailed;
  size_t end = baseLength;
  while (end < n) {
    end++;
    while (end < n && path[end] != '\\') end = (size_t)(CharNextPtr(path + end) - path);
    memcpy(prefix, path, end);
    prefix[end] = 0;
    uint32_t a = FileGetAttributes(prefix);
    if (a == kAttrInvalid) {
      if (DirCreate(prefix)) continue;
      a = FileGetAttributes(prefix);  // made by someone else meanwhile: looked at as found
    }
    if (a != kAttrInvalid && (a & kAttrReparsePoint)) {
      CopyText(offender, prefix, kLongPathSize);
      return kOutputLinkInPath;
    }
    if (a == kAttrInvalid || !(a & kAttrDirectory)) return kOutputFailed;
  }
  return kOutputOk;
}

int OpenOutputFile(OutputFile* out, const char* finalPath, size_t baseLength, char* offender) {
  out->handle = kInvalidFile;
  offender[0] = 0;
  size_t n = strlen(finalPath);
  if (n >= sizeof out->finalPath) return kOutputFailed;
  memcpy(out->finalPath, finalPath, n + 1);
  size_t folder = (size_t)(FileNamePointer(finalPath) - finalPath);
  if (folder) {
    char dir[kLongPathSize];
    memcpy(dir, finalPath, folder - 1);  // without the '\' before the name
    dir[folder - 1] = 0;
    int made = MakeFoldersBelow(dir, baseLength < folder ? baseLength : folder - 1, offender);
    if (made != kOutputOk) return made;
  }
  if (!MakeTempName(finalPath, ".orx-part", out->tempPath, &out->handle, sizeof out->tempPath))
    return kOutputFailed;
  FileSetPendingTemp(out->tempPath);
  return kOutputOk;
}

int CommitOutputFile(OutputFile* out, uint32_t dosDateTime, uint32_t attributes) {
  if (out->handle == kInvalidFile) return 0;
  SetTimeFromDos(out->handle, (uint16_t)(dosDateTime >> 16), (uint16_t)dosDateTime);
  FileHandle h = out->handle;
  out->handle = kInvalidFile;
  int done = FileCommit(h, out->tempPath, out->finalPath, attributes);
  if (!done) FileDelete(out->tempPath);
  FileSetPendingTemp(nullptr);
  return done;
}

void DiscardOutputFile(OutputFile* out) {
  if (out->handle == kInvalidFile) return;
  FileClose(out->handle);
  out->handle = kInvalidFile;
  FileDelete(out->tempPath);
  FileSetPendingTemp(nullptr);
}
