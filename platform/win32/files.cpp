// Files through the Windows file API. A FileHandle holds the HANDLE itself, so kInvalidFile (-1)
// is INVALID_HANDLE_VALUE. 64-bit positions and sizes cross the API as low and high halves.
#include <string.h>
#include <windows.h>

#include "platform/platform.h"

namespace {

HANDLE H(FileHandle h) { return (HANDLE)h; }

uint64_t Join(const FILETIME& ft) {
  return (uint64_t)ft.dwHighDateTime << 32 | ft.dwLowDateTime;
}

}  // namespace

FileHandle FileOpen(const char* path, const char* mode) {
  if (!mode) return kInvalidFile;
  DWORD access, share, disposition;
  switch (mode[0]) {
    case 'r':  // existing file, read; others may read and write it
      access = GENERIC_READ, share = FILE_SHARE_READ | FILE_SHARE_WRITE, disposition = OPEN_EXISTING;
      break;
    case 'w':  // create or replace, write; others may read
      access = GENERIC_WRITE, share = FILE_SHARE_READ, disposition = CREATE_ALWAYS;
      break;
    case 'b':  // create or replace, read and write; others may read and write
      access = GENERIC_READ | GENERIC_WRITE, share = FILE_SHARE_READ | FILE_SHARE_WRITE;
      disposition = CREATE_ALWAYS;
      break;
    case 'v':  // existing file, write; others may read
      access = GENERIC_WRITE, share = FILE_SHARE_READ, disposition = OPEN_EXISTING;
      break;
    default: return kInvalidFile;
  }
  return (FileHandle)CreateFileA(path, access, share, nullptr, disposition, FILE_ATTRIBUTE_ARCHIVE,
                                 nullptr);
}

FileHandle FileCreateNew(const char* path) {
  // CREATE_NEW fails for any existing name, a link included, without following it.
  return (FileHandle)CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_NEW,
                                 FILE_ATTRIBUTE_ARCHIVE, nullptr);
}

int FileClose(FileHandle h) { return h != kInvalidFile && CloseHandle(H(h)) != 0; }

int32_t FileRead(void* buffer, uint32_t count, FileHandle h) {
  DWORD got = 0;
  if (!ReadFile(H(h), buffer, count, &got, nullptr)) return -1;
  return (int32_t)got;
}

int32_t FileWrite(const void* buffer, uint32_t count, FileHandle h) {
  DWORD put = 0;
  if (!WriteFile(H(h), buffer, count, &put, nullptr)) return -1;
  return (int32_t)put;
}

int64_t FileSeek(FileHandle h, int64_t position, int origin) {
  DWORD how = origin == kSeekFromStart     ? FILE_BEGIN
              : origin == kSeekFromCurrent ? FILE_CURRENT
                                           : FILE_END;
  LONG high = (LONG)(position >> 32);
  // All ones is also the low half of a valid position (4 GiB - 1 and the like): only the
  // error code tells a failure apart.
  SetLastError(NO_ERROR);
  DWORD low = SetFilePointer(H(h), (LONG)(uint32_t)position, &high, how);
  if (low == INVALID_SET_FILE_POINTER && GetLastError() != NO_ERROR) return -1;
  return (int64_t)((uint64_t)(uint32_t)high << 32 | low);
}

int64_t FileTell(FileHandle h) { return FileSeek(h, 0, kSeekFromCurrent); }

int64_t FileGetSize(FileHandle h) {
  DWORD high = 0;
  SetLastError(NO_ERROR);
  DWORD low = GetFileSize(H(h), &high);
  if (low == INVALID_FILE_SIZE && GetLastError() != NO_ERROR) return -1;
  return (int64_t)((uint64_t)high << 32 | low);
}

int FileDelete(const char* path) { return DeleteFileA(path) != 0; }

uint32_t FileGetAttributes(const char* path) { return GetFileAttributesA(path); }

uint32_t FileSetAttributes(const char* path, uint32_t attributes) {
  DWORD now = GetFileAttributesA(path);
  if (now != INVALID_FILE_ATTRIBUTES && (now & FILE_ATTRIBUTE_REPARSE_POINT))
    return ERROR_ACCESS_DENIED;  // a link: its target's attributes are not this file's to set
  return SetFileAttributesA(path, attributes) ? 0 : GetLastError();
}

uint32_t FileSetWriteTime(FileHandle h, uint64_t utcFileTime) {
  FILETIME ft;
  ft.dwLowDateTime = (DWORD)utcFileTime;
  ft.dwHighDateTime = (DWORD)(utcFileTime >> 32);
  return SetFileTime(H(h), nullptr, nullptr, &ft) ? 0 : GetLastError();
}

int DirCreate(const char* path) { return CreateDirectoryA(path, nullptr) != 0; }

int FindFirst(const char* path, FindRecord* out) {
  WIN32_FIND_DATAA fd;
  HANDLE f = FindFirstFileA(path, &fd);
  if (f == INVALID_HANDLE_VALUE) return 0;
  FindClose(f);
  out->attributes = fd.dwFileAttributes;
  out->creationTime = Join(fd.ftCreationTime);
  out->accessTime = Join(fd.ftLastAccessTime);
  out->writeTime = Join(fd.ftLastWriteTime);
  out->size = (uint64_t)fd.nFileSizeHigh << 32 | fd.nFileSizeLow;
  static_assert(sizeof out->name == sizeof fd.cFileName, "name field as in WIN32_FIND_DATAA");
  static_assert(sizeof out->shortName == sizeof fd.cAlternateFileName, "short name field");
  CopyMemory(out->name, fd.cFileName, sizeof out->name);
  CopyMemory(out->shortName, fd.cAlternateFileName, sizeof out->shortName);
  out->name[sizeof out->name - 1] = 0;
  out->shortName[sizeof out->shortName - 1] = 0;
  return 1;
}

namespace {

// The folder's path followed by name, when it fits and name names nothing but a file.
bool PathIn(const OutputFolder* folder, const char* name, char* out) {
  if (!name[0] || strchr(name, '\\') || strchr(name, '/')) return false;
  size_t a = strlen(folder->path), b = strlen(name);
  if (a + b >= kLongPathSize) return false;
  memcpy(out, folder->path, a);
  memcpy(out + a, name, b + 1);
  return true;
}

}  // namespace

// Windows has no descriptor-relative names in its A functions: the folders are walked by path,
// each one looked at before it is entered (a link shows as a reparse point).
int FolderOpenBelow(const char* path, size_t baseLength, OutputFolder* out, char* offender,
                    size_t offenderSize) {
  out->descriptor = -1;
  offender[0] = 0;
  size_t n = strlen(path);
  if (n + 2 > sizeof out->path) return kFolderFailed;
  if (baseLength > n) baseLength = n;
  char prefix[kLongPathSize];
  size_t end = baseLength;
  while (end < n) {
    end++;
    while (end < n && path[end] != '\\') end++;
    memcpy(prefix, path, end);
    prefix[end] = 0;
    DWORD a = GetFileAttributesA(prefix);
    if (a == INVALID_FILE_ATTRIBUTES) {
      if (CreateDirectoryA(prefix, nullptr)) continue;
      a = GetFileAttributesA(prefix);
    }
    if (a != INVALID_FILE_ATTRIBUTES && (a & FILE_ATTRIBUTE_REPARSE_POINT)) {
      size_t k = end < offenderSize ? end : offenderSize - 1;
      memcpy(offender, prefix, k);
      offender[k] = 0;
      return kFolderLinkMet;
    }
    if (a == INVALID_FILE_ATTRIBUTES || !(a & FILE_ATTRIBUTE_DIRECTORY)) return kFolderFailed;
  }
  memcpy(out->path, path, n + 1);
  if (n && path[n - 1] != '\\') out->path[n] = '\\', out->path[n + 1] = 0;
  return kFolderOk;
}

void FolderClose(OutputFolder*) {}

uint32_t FolderSetAttributes(OutputFolder* folder, uint32_t attributes, uint32_t) {
  char path[kLongPathSize];
  memcpy(path, folder->path, sizeof path);
  size_t n = strlen(path);
  if (n > 3 && path[n - 1] == '\\') path[n - 1] = 0;
  return FileSetAttributes(path, attributes);
}

// Folders keep the time Windows gives them.
uint32_t FolderSetWriteTime(OutputFolder*, uint64_t) { return 1; }

FileHandle FileCreateNewIn(OutputFolder* folder, const char* name) {
  char path[kLongPathSize];
  return PathIn(folder, name, path) ? FileCreateNew(path) : kInvalidFile;
}

int FileDeleteIn(OutputFolder* folder, const char* name) {
  char path[kLongPathSize];
  return PathIn(folder, name, path) && DeleteFileA(path);
}

int FileCommitIn(OutputFolder* folder, FileHandle h, const char* tempName, const char* name,
                 uint32_t attributes, uint32_t) {
  char tempPath[kLongPathSize], path[kLongPathSize];
  if (!CloseHandle(H(h)) || !PathIn(folder, tempName, tempPath) || !PathIn(folder, name, path))
    return 0;
  SetFileAttributesA(tempPath, attributes ? attributes : FILE_ATTRIBUTE_NORMAL);
  // MoveFileEx replaces the name itself (a link there included) and fails on a read-only file
  // in the way, whose attributes the overwrite check has already cleared when it was asked to.
  return MoveFileExA(tempPath, path, MOVEFILE_REPLACE_EXISTING) != 0;
}

namespace {

int IdentityOf(HANDLE f, BY_HANDLE_FILE_INFORMATION* info) {
  return f != INVALID_HANDLE_VALUE && GetFileInformationByHandle(f, info);
}

}  // namespace

int FileIsOpenFile(const char* path, FileHandle h) {
  HANDLE named = CreateFileA(path, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                             nullptr, OPEN_EXISTING,
                             FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  BY_HANDLE_FILE_INFORMATION a, b;
  int same = IdentityOf(named, &a) && IdentityOf(H(h), &b) &&
             a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
             a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  if (named != INVALID_HANDLE_VALUE) CloseHandle(named);
  return same;
}

void FileSetPendingTemp(const OutputFolder*, const char*) {}

extern "C" BOOLEAN WINAPI SystemFunction036(PVOID buffer, ULONG length);  // RtlGenRandom

void FillRandom(void* out, size_t n) {
  if (SystemFunction036(out, (ULONG)n)) return;
  // Without the system's generator: the tick count, the process and an address mixed.
  uint32_t x = GetTickCount() ^ GetCurrentProcessId() << 16 ^ (uint32_t)(uintptr_t)&n;
  uint8_t* p = static_cast<uint8_t*>(out);
  for (size_t i = 0; i < n; i++) {
    x ^= x << 13, x ^= x >> 17, x ^= x << 5;
    p[i] = (uint8_t)(x >> 24);
  }
}

int FolderPreparedByOther(const char*, char*, size_t) { return 0; }
