/*
 * Creates an extracted file's folder and a temporary file in it, then moves that file to its final
 * name or deletes it. After a successful OpenOutputFile the caller writes through handle and ends
 * with CommitOutputFile or DiscardOutputFile, which also close the folder. OpenOutputFile zeroes
 * mode, so permissions have to be set between opening and committing.
 */
#include "archive/output_file.h"

#include <string.h>

#include "archive/file_utils.h"
#include "archive/path_utils.h"

namespace {

// The target folder itself is the user's choice: made as it is given, links and all.
int OpenFolder(const char* path, size_t baseLength, OutputFolder* folder, char* offender) {
  offender[0] = 0;
  folder->descriptor = -1;
  size_t n = strlen(path);
  if (n >= kLongPathSize) return kFolderFailed;
  // Without this clamp a base longer than the path would make the copy read past its end; now the
  // whole path counts as the target folder.
  if (baseLength > n) baseLength = n;
  char base[kLongPathSize];
  memcpy(base, path, baseLength);
  base[baseLength] = 0;
  if (baseLength && !CreateDirectoryFor(base)) return kFolderFailed;
  return FolderOpenBelow(path, baseLength, folder, offender, kLongPathSize);
}

}  // namespace

int MakeFolderBelow(const char* path, size_t baseLength, int writable, uint32_t attributes,
                    char* offender) {
  OutputFolder folder;
  int opened = OpenFolder(path, baseLength, &folder, offender);
  if (opened != kFolderOk) return opened;
  if (writable) FolderSetAttributes(&folder, attributes & ~kAttrReadOnly, 0);
  FolderClose(&folder);
  return kFolderOk;
}

int OpenOutputFile(OutputFile* out, const char* finalPath, size_t baseLength, char* offender) {
  out->handle = kInvalidFile;
  out->mode = 0;
  offender[0] = 0;
  const char* name = FileNamePointer(finalPath);
  size_t folder = (size_t)(name - finalPath);
  // Refusing a path with no folder part also keeps folder - 1 from wrapping around.
  if (!folder || !name[0] || strlen(name) >= sizeof out->name) return kFolderFailed;
  memcpy(out->name, name, strlen(name) + 1);
  char dir[kLongPathSize];
  memcpy(dir, finalPath, folder - 1);  // without the '\' before the name
  dir[folder - 1] = 0;
  // For C:\out\a.txt folder is 7 and dir holds 6 characters, so a baseLength of 7, which counts
  // the '\', becomes 6.
  int opened = OpenFolder(dir, baseLength < folder ? baseLength : folder - 1, &out->folder,
                          offender);
  if (opened != kFolderOk) return opened;
  // A name that is taken (by chance, or planted) makes it draw again, a bounded number of times.
  for (int attempt = 0; attempt < 16 && out->handle == kInvalidFile; attempt++) {
    RandomName(out->tempName, ".orx-part");
    out->handle = FileCreateNewIn(&out->folder, out->tempName);
  }
  if (out->handle == kInvalidFile) {
    FolderClose(&out->folder);
    return kFolderFailed;
  }
  FileSetPendingTemp(&out->folder, out->tempName);
  return kFolderOk;
}

int CommitOutputFile(OutputFile* out, uint32_t dosDateTime, uint32_t attributes) {
  if (out->handle == kInvalidFile) return 0;
  // The result is ignored: an impossible date does not stop the commit.
  SetTimeFromDos(out->handle, (uint16_t)(dosDateTime >> 16), (uint16_t)dosDateTime);
  FileHandle h = out->handle;
  // Cleared whatever the outcome, so a later DiscardOutputFile returns at once instead of using h
  // or the closed folder.
  out->handle = kInvalidFile;
  int done = FileCommitIn(&out->folder, h, out->tempName, out->name, attributes, out->mode);
  if (!done) FileDeleteIn(&out->folder, out->tempName);
  FileSetPendingTemp(nullptr, nullptr);
  FolderClose(&out->folder);
  return done;
}

void DiscardOutputFile(OutputFile* out) {
  if (out->handle == kInvalidFile) return;
  FileClose(out->handle);
  out->handle = kInvalidFile;
  // The name is deleted relative to the folder, which therefore closes last.
  FileDeleteIn(&out->folder, out->tempName);
  FileSetPendingTemp(nullptr, nullptr);
  FolderClose(&out->folder);
}
